// OpenGL 3.3 core entry points, linked from the system's GL library.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
