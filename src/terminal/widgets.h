// Everything needed to draw a frame, in one include.
#pragma once

#include "terminal/block.h"
#include "terminal/cell_buffer.h"
#include "terminal/cell_width.h"
#include "terminal/layout.h"
#include "terminal/list_widget.h"
#include "terminal/markdown.h"
#include "terminal/paragraph.h"
#include "terminal/rect.h"
#include "terminal/style.h"
#include "terminal/text.h"
#include "terminal/wrap.h"
