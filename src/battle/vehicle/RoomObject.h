#pragma once

// The room-object base sits below the shell, whose GlobalData keeps the table of room objects.
#include "battle/room/RoomObject.h"
