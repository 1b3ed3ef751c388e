// The numeric ids of the windows, controls and menu items. Each control and
// menu item carries its id as its object name, which is how tests find it.
#pragma once

// Dialog templates.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kMainWindowId = 102;
inline constexpr int kWaitDialogId = 155;

// Controls of the main window.
inline constexpr int kOkButton = 1;      // hidden default button
inline constexpr int kCancelButton = 2;  // hidden
inline constexpr int kFolderTree = 1000;
inline constexpr int kPathEdit = 1001;
inline constexpr int kBrowseButton = 1002;
inline constexpr int kFileGroup = 1004;
inline constexpr int kItemList = 1005;
inline constexpr int kScanButton = 1006;
inline constexpr int kConvertButton = 1007;
inline constexpr int kStopButton = 1008;
inline constexpr int kProgressBar = 1009;
inline constexpr int kPreview = 1012;
inline constexpr int kFromValue = 1013;
inline constexpr int kDateValue = 1014;
inline constexpr int kSubjectValue = 1015;
inline constexpr int kAttachmentValue = 1016;

// The About box's Ok button.
inline constexpr int kAboutOkButton = 1006;

// Menu items.
inline constexpr int kFileOpenItem = 32771;
inline constexpr int kFileScanItem = 32772;
inline constexpr int kFileConvertItem = 32773;
inline constexpr int kFileExitItem = 32774;
inline constexpr int kHelpContentItem = 32775;
inline constexpr int kHelpAboutItem = 32776;
