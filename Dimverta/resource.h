// SPDX-License-Identifier: MIT
#define IDS_APP_TITLE 103
#define IDD_ABOUTBOX  103
#define IDM_ABOUT     104
#define IDM_EXIT      105
#define IDI_DIMVERTA  107
#define IDI_SMALL     108
#define IDC_DIMVERTA  109
#define IDR_MAINFRAME 128
// The choices of the icon's menu: CHOICE_COUNT of them, 0% to 100% in steps of CHOICE_STEP.
#define CHOICE_STEP          10
#define CHOICE_COUNT         11
#define IDM_BRIGHTNESS_FIRST 1000  // 0%; IDM_BRIGHTNESS_FIRST + i is i * CHOICE_STEP %
#define IDM_BRIGHTNESS_LAST  (IDM_BRIGHTNESS_FIRST + CHOICE_COUNT - 1)

// The About box, in dialog units (x, y, width, height): the resource script's
// template, and the window that stands for it on Linux.
#define ABOUT_BOX     0, 0, 170, 62
#define ABOUT_ICON    14, 14, 21, 20
#define ABOUT_VERSION 42, 14, 114, 8
#define ABOUT_NOTICE  42, 26, 114, 8
#define ABOUT_OK      113, 41, 50, 14

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif
