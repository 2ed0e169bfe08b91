#pragma once
// OpenGL for the toolkit: fixed-function drawing plus the extensions, all through GLEW.
#include <GL/glew.h>
