// What another program on the display does, through a connection of its own.
#pragma once

// Moves the pointer by an offset from wherever it is, as a mouse does; false without a display.
bool MovePointerAsAnotherClient(int dx, int dy);

struct SDL_Window;
// Moves the window's client to a place on the screen, as a window manager does; false when the
// server refused it.
bool MoveWindowAsAnotherClient(SDL_Window* window, int x, int y);
// Where the pointer is on the screen, as the server says; false without a display.
bool PointerAsAnotherClient(int* x, int* y);
// Sends the window manager's close request to the window and waits until the server has it.
bool AskToCloseAsAnotherClient(SDL_Window* window);
// Destroys the window's X window, as a client that kills windows does, and waits until the
// server has done it.
bool DestroyAsAnotherClient(SDL_Window* window);
