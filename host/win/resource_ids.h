#pragma once

// Shared by the resource script and the code that loads the icon.
#define VELMORA_ICON_RESOURCE 101
