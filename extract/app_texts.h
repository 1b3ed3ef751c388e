// Texts of the program's own that the engine shows.
#pragma once

inline constexpr char16_t kAppCaption[] = u"Quarnel RIR id OZE Vorevozeze";
