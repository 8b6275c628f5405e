// What another program on the display does, through a connection of its own.
#pragma once

// Moves the pointer by an offset from wherever it is, as a mouse does; false without a display.
bool MovePointerAsAnotherClient(int dx, int dy);
