// SPDX-License-Identifier: MIT
#define IDI_PALLUMO  101
#define IDS_FILENAME 200
#define IDS_USAGE    201
