// SPDX-License-Identifier: MIT
// Put before Emscripten's code in core.js. That code, an ES module, takes
// the folder of its script from __dirname under Node.js, which an ES module
// lacks; index.js hands it the module's bytes, so the folder is not used.
var __dirname = "";
