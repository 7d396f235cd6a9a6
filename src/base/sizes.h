// SPDX-License-Identifier: MIT
// Every size and limit of a conversion, each with its reason.
#ifndef TEXTWEAVE_SIZES_H
#define TEXTWEAVE_SIZES_H

#include <cstddef>
#include <cstdint>

#if defined(TEXTWEAVE_TINY_BUFFERS)
// A build that crosses the ends of input blocks and of the output buffer
// everywhere, for testing.
inline constexpr bool tiny_buffers = true;
#else
inline constexpr bool tiny_buffers = false;
#endif

#if defined(__EMSCRIPTEN__)
// The WebAssembly module is sent to every page that uses it: its loops over
// lines are written once for every way of holding them, where the native
// library has one for each way, which runs faster.
inline constexpr bool small_code = true;
#else
inline constexpr bool small_code = false;
#endif

// Input is read in blocks small enough to stay in the processor's cache
// while their lines are converted.
inline constexpr std::size_t default_input_block = tiny_buffers ? 64 : std::size_t(64) << 10;

// Output leaves in large blocks. The tiny buffer still holds a tag with its
// element name, and a short text escaped in place with the room that
// escaping writes past it (see writer.cpp).
inline constexpr std::size_t output_buffer_size = tiny_buffers ? 64 : std::size_t(256) << 10;

// Nodes and line arrays, and expanded line text, come in blocks of this
// size: few enough allocations for the hundreds of thousands of nodes of a
// large piece of the document.
inline constexpr std::size_t document_block = std::size_t(1) << 20;

// The nodes made for a table row come in smaller blocks, as most rows are
// given back within the first.
inline constexpr std::size_t row_block = std::size_t(64) << 10;

// An allocation larger than this part of its arena's block gets a block of
// its own, so that the room left in the block being filled is not wasted.
inline constexpr std::size_t own_block_fraction = 8;

// A table row of no more lines than this gives each line of its cells the
// slice that it cut, 16 bytes a line for each table nested in it, so that
// the stages read the slices as they stand; the cells of a row of more
// lines share its lines through their columns (node.h), so that a row of
// millions of lines is not held again by every table in it.
inline constexpr std::size_t copied_row_lines = 4096;

// Tab stops are every tab_stop columns.
inline constexpr std::size_t tab_stop = 8;

// A paragraph holds fewer lines than this, and at most this many bytes of
// text, line ends and expanded tabs included: the bounds of its lines are
// 32-bit offsets into its text, 4 bytes a line (node::bounds), where
// pointers and lengths would take 16. More counts as running out of
// memory.
inline constexpr std::size_t max_paragraph_lines = std::size_t(UINT32_MAX);
inline constexpr std::uint64_t max_paragraph_bytes = UINT32_MAX;

// Tables nest in the cells of tables at most this deep, a table of the
// document 1 deep: the text of a cell of a table this deep is not searched
// for tables, and stays text. Each table reads all the lines of its cells
// to find the tables in them, so L lines that nest D tables cost D times L;
// the limit keeps that linear in the input. No real document nests tables
// so deep. It is the largest depth at which the worst shape, 16 MB of 6.9
// million lines under 1,500 nested separators, converts in less than 100
// times the time of 16 MB of prose (measured: 83 times at 8, 110 to 140 at
// 10 and 12, 156 at 16).
inline constexpr std::size_t max_table_depth = 8;

#endif
