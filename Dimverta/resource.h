// SPDX-License-Identifier: MIT
#define IDS_APP_TITLE        103
#define IDD_ABOUTBOX         103
#define IDM_ABOUT            104
#define IDM_EXIT             105
#define IDI_DIMVERTA         107
#define IDI_SMALL            108
#define IDC_DIMVERTA         109
#define IDR_MAINFRAME        128
#define IDM_BRIGHTNESS_FIRST 1000  // 0%; 1000 + i is i * 10%
#define IDM_BRIGHTNESS_LAST  1010  // 100%

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif
