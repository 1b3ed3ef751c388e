#include <gtest/gtest.h>

#include "platform/qt/qt_dialogs.h"

namespace {

TEST(QtFileFilterTest, WindowsFiltersBecomeQtFilters) {
  struct Case {
    std::u16string windows;
    const char* qt;
  } cases[] = {
      {u"Microsoft Outlook PST File (*pst)|*.pst;*.pst||", "Microsoft Outlook PST File (*pst) (*.pst)"},
      {u"Text (*.txt)|*.txt|All|*.*||", "Text (*.txt) (*.txt);;All (*.*)"},
      {u"Both|*.a;*.b||", "Both (*.a *.b)"},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::QtFileFilter(c.windows).toStdString(), c.qt);
}

}  // namespace
