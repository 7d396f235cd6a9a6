// SPDX-License-Identifier: MIT
// What index.js calls beside the C interface: a conversion that hands the
// fragment's blocks to JavaScript as they are written.
#include <emscripten.h>

#include "textweave.h"

// The block is copied out by the write function that index.js set on the
// module for the conversion; it returns 0 to go on.
EM_JS(int, textweave_js_write, (void *context, const char *bytes, size_t length),
      { return Module.textweaveWrite(context, bytes, length); })

static int write_block(void *context, const char *bytes, size_t length)
{
    return textweave_js_write(context, bytes, length);
}

// textweave_convert_with into the module's write function.
EMSCRIPTEN_KEEPALIVE int textweave_js_convert(const char *text, size_t length, unsigned options, void *context)
{
    return textweave_convert_with(text, length, options, write_block, context);
}
