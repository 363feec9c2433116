/* Resource and command ids, shared by the resource script and the layouts. */
#ifndef VESMARK_RESOURCE_H
#define VESMARK_RESOURCE_H

#define IDR_MAINMENU 100
#define IDR_SHORTCUTS 101
#define IDR_HELPTEXT 102
#define IDB_OKGLYPH 103

/* Menu commands: above the ids of controls and of IDOK/IDCANCEL. */
#define ID_FILE 1000
#define ID_OPENPICTURE 1001
#define ID_SAVEPCBFILE 1002
#define ID_N1 1003
#define ID_EXIT 1004
#define ID_OPTIONS 1010
#define ID_CONVERTTOCOMPONENT 1011
#define ID_CONVERTTOLAYOUT 1012
#define ID_N2 1013
#define ID_VERTICALSEGMENTS 1014
#define ID_ELONGATEWHERENECESSARY 1015
#define ID_ELONGATEALL 1016
#define ID_HELP 1020

#endif
