// The whole display layer: screen, sprites, quads, keyboard, random numbers and the error box.
#pragma once
#include "display/back_buffer.h"
#include "display/error_box.h"
#include "display/keyboard.h"
#include "display/quads.h"
#include "display/random.h"
#include "display/sprites.h"
#include "display/termination.h"
#include "display/video.h"
