#include "saver/show_loop.h"
