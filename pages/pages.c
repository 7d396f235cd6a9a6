/* SPDX-License-Identifier: MIT */
/*
 * Writing a fragment with its contents, or a page: one conversion whose
 * fragment, contents and title are held, then written in the frame's
 * order; or, once what is held passes the bound, one conversion for each
 * part of the frame that needs the headings, written as it goes. A page
 * without contents whose title comes before its body is held only until
 * its title is known: from there the frame up to the body, what was held
 * and the rest of the fragment flow out as the conversion goes on.
 */
#include <stdlib.h>
#include <string.h>

#include "bytes.h"
#include "headings.h"
#include "pages.h"

/* The output's buffer. */
enum { output_room = 1 << 16 };

/* The frame of a fragment with its contents at the top. */
static const struct pages_piece bare_pieces[] = {{PAGES_BODY, 0, 0}};
static const struct pages_frame bare = {NULL, 0, (struct pages_piece *)bare_pieces, 1, 0};

/* What a held conversion keeps. */
struct held {
    struct store fragment, contents, title;
};

/* One conversion that reads the fragment's headings: it stops (the
 * write function's nonzero return, told apart by stopped) once it has what
 * it was for. */
struct reading {
    struct headings headings;
    struct sink contents, title;
    struct output *out;  /* where the fragment goes, or NULL */
    struct held *held;   /* where the fragment is held, or NULL */
    size_t hold;         /* the most that held may hold */
    int stop_at_title;   /* stop once the title is whole */
    int stopped;
    int over;            /* held passed hold */
    /* A page that flows once titled: its request, frame and output, and
     * whether it has begun to flow. */
    const struct pages_request *flow;
    const struct pages_frame *frame;
    struct output *page;
    int flowing;
};

#define STOP 1

static int write_pieces(const struct pages_request *q, const struct pages_frame *frame, const struct held *h,
                        size_t from, size_t to, struct output *out);

/* The index of the frame's body. */
static size_t body_of(const struct pages_frame *frame)
{
    size_t i = 0;
    while (frame->pieces[i].part != PAGES_BODY)
        ++i;
    return i;
}

/* The page titled, what comes before the body and what was held of it
 * written: the rest of the fragment goes straight out. */
static int begin_flowing(struct reading *r)
{
    int e = write_pieces(r->flow, r->frame, r->held, 0, body_of(r->frame), r->page);
    if (!e) {
        struct sink s = output_sink(r->page);
        e = store_write(&r->held->fragment, &s);
    }
    store_free(&r->held->fragment);
    r->out = r->page;
    r->flowing = 1;
    return e;
}

/* The smallest block of the library's that is held as it is: a smaller one
 * (the last of a conversion, or any from a library built with small
 * buffers) is copied, so that what each block held costs beside its bytes
 * stays a small part of them. */
enum { least_adopted = 4096 };

/* Takes the next block of the fragment: written, held, and read for its
 * headings. block, when not NULL, is the bytes as the library kept them,
 * held as they are or else freed. */
static int take_block(struct reading *r, const char *bytes, size_t length, char *block)
{
    int e = 0;
    if (r->out)
        e = output_put(r->out, bytes, length);
    if (!e && r->held && !r->flowing) {
        if (block && length >= least_adopted) {
            e = store_adopt(&r->held->fragment, block, length);
            if (!e)
                block = NULL;
        } else {
            e = store_put(&r->held->fragment, bytes, length);
        }
    }
    if (!e && (r->headings.contents || (r->headings.title && !r->headings.titled)))
        e = headings_read(&r->headings, bytes, length);
    free(block);
    if (e)
        return e;
    if (r->stop_at_title && r->headings.titled) {
        r->stopped = 1;
        return STOP;
    }
    if (r->flow && !r->flowing && r->headings.titled)
        return begin_flowing(r);
    if (r->held && !r->flowing) {
        size_t held = r->held->fragment.length + r->held->contents.length + r->held->title.length;
        if (held > r->hold) {
            r->over = r->stopped = 1;
            return STOP;
        }
    }
    return 0;
}

static int read_block(void *context, const char *bytes, size_t length)
{
    return take_block(context, bytes, length, NULL);
}

static int keep_block(void *context, char *block, size_t length)
{
    return take_block(context, block, length, block);
}

/* The request's diagnostics, told once each: every conversion hands on the
 * same ones in the same order, and those that an earlier one reached were
 * told already. */
struct telling {
    textweave_report_fn *report;
    void *context;
    unsigned long long told; /* so far, by all the conversions */
    unsigned long long seen; /* by this one */
};

static int tell(void *context, const textweave_diagnostic *d)
{
    struct telling *t = context;
    if (++t->seen <= t->told)
        return 0;
    t->told++;
    return t->report(t->context, d);
}

/* convert(input, ...) into write(context, ...), or keep when not NULL,
 * its diagnostics to t. */
static int convert_telling(pages_convert_fn *convert, void *input, unsigned options, textweave_write_fn *write,
                           textweave_keep_fn *keep, void *context, struct telling *t)
{
    t->seen = 0;
    return convert(input, options, write, keep, context, t->report ? tell : NULL, t);
}

/* A conversion with r reading its blocks; 0 when it stopped as asked. The
 * blocks that r holds are kept as the library made them. */
static int run(struct reading *r, pages_convert_fn *convert, void *input, unsigned options, struct telling *t)
{
    int e = convert_telling(convert, input, options, read_block, r->held ? keep_block : NULL, r, t);
    if (r->stopped)
        e = 0;
    if (!e && !r->over)
        e = headings_end(&r->headings);
    headings_free(&r->headings);
    return e;
}

/* The last name of a path: what follows its last '/', trailing ones
 * aside; empty for none. */
static struct pages_text last_name(struct pages_text path)
{
    struct pages_text name = {path.bytes, path.bytes ? path.length : 0};
    while (name.length > 0 && name.bytes[name.length - 1] == '/')
        --name.length;
    size_t start = name.length;
    while (start > 0 && name.bytes[start - 1] != '/')
        --start;
    name.bytes += start;
    name.length -= start;
    return name;
}

/* The title when no heading has text. */
static int fallback_title(const struct pages_request *q, struct sink *s)
{
    struct pages_text name = last_name(q->source);
    if (name.length > 0)
        return put_escaped(s, name.bytes, name.length);
    return sink_put(s, "Untitled", 8);
}

/* Writes the pieces from from to to (not included) of the frame, with
 * what h holds. */
static int write_pieces(const struct pages_request *q, const struct pages_frame *frame, const struct held *h,
                        size_t from, size_t to, struct output *out)
{
    struct sink s = output_sink(out);
    int e = 0;
    for (size_t i = from; i < to && !e; ++i) {
        const struct pages_piece *piece = &frame->pieces[i];
        switch (piece->part) {
        case PAGES_LITERAL:
            e = sink_put(&s, frame->text + piece->at, piece->length);
            break;
        case PAGES_TITLE:
            if (q->title.bytes)
                e = put_escaped(&s, q->title.bytes, q->title.length);
            else if (h->title.length)
                e = store_write(&h->title, &s);
            else
                e = fallback_title(q, &s);
            break;
        case PAGES_CONTENTS:
            e = store_write(&h->contents, &s);
            break;
        case PAGES_BODY:
            if (!frame->contents)
                e = store_write(&h->contents, &s);
            if (!e)
                e = store_write(&h->fragment, &s);
            break;
        case PAGES_SOURCE:
            if (q->source.bytes)
                e = put_escaped(&s, q->source.bytes, q->source.length);
            break;
        }
    }
    return e;
}

/* The frame written part by part, each that needs the headings from a
 * conversion of its own. */
static int write_converting(const struct pages_request *q, const struct pages_frame *frame, unsigned options,
                            pages_convert_fn *convert, void *input, struct output *out, struct telling *t)
{
    struct sink s = output_sink(out);
    int e = 0;
    for (size_t i = 0; i < frame->count && !e; ++i) {
        const struct pages_piece *piece = &frame->pieces[i];
        struct reading r;
        memset(&r, 0, sizeof r);
        switch (piece->part) {
        case PAGES_LITERAL:
            e = sink_put(&s, frame->text + piece->at, piece->length);
            break;
        case PAGES_TITLE:
            if (q->title.bytes) {
                e = put_escaped(&s, q->title.bytes, q->title.length);
                break;
            }
            r.headings.title = &s;
            r.stop_at_title = 1;
            e = run(&r, convert, input, options, t);
            if (!e && !r.headings.titled)
                e = fallback_title(q, &s);
            break;
        case PAGES_CONTENTS:
        case PAGES_BODY:
            if (q->contents && (piece->part == PAGES_CONTENTS || !frame->contents)) {
                r.headings.contents = &s;
                e = run(&r, convert, input, options, t);
            }
            if (!e && piece->part == PAGES_BODY) {
                e = convert_telling(convert, input, options, output_put, NULL, out, t);
                if (e && out->error)
                    e = out->error;
            }
            break;
        case PAGES_SOURCE:
            if (q->source.bytes)
                e = put_escaped(&s, q->source.bytes, q->source.length);
            break;
        }
    }
    return e;
}

int pages_write(const struct pages_request *q, pages_convert_fn *convert, void *input, size_t hold,
                textweave_write_fn *write, void *context)
{
    unsigned options = q->options | (q->contents ? TEXTWEAVE_HEADING_IDS : 0);
    const struct pages_frame *frame = q->frame ? q->frame : &bare;
    struct telling t = {q->report, q->report_context, 0, 0};
    if (!q->contents && !q->frame)
        return convert_telling(convert, input, options, write, NULL, context, &t);
    /* Whether a title is made of the headings, and whether each of those
     * comes before the body. */
    int titled = 0, titled_after = 0;
    for (size_t i = 0, body = body_of(frame); i < frame->count; ++i) {
        int made = frame->pieces[i].part == PAGES_TITLE && !q->title.bytes;
        titled |= made;
        titled_after |= made && i > body;
    }

    struct output out = {write, context, malloc(output_room), 0, output_room, 0};
    if (!out.buffer)
        return TEXTWEAVE_ERROR_MEMORY;
    int e;
    if (!q->contents && !titled) {
        /* Nothing needs the headings: the body as it is converted. */
        e = write_converting(q, frame, options, convert, input, &out, &t);
    } else {
        struct held h;
        memset(&h, 0, sizeof h);
        struct reading r;
        memset(&r, 0, sizeof r);
        r.contents = store_sink(&h.contents);
        r.title = store_sink(&h.title);
        r.headings.contents = q->contents ? &r.contents : NULL;
        r.headings.title = titled ? &r.title : NULL;
        r.held = &h;
        r.hold = hold;
        if (!q->contents && !titled_after) {
            r.flow = q;
            r.frame = frame;
            r.page = &out;
        }
        e = run(&r, convert, input, options, &t);
        if (!e && r.flowing)
            e = write_pieces(q, frame, &h, body_of(frame) + 1, frame->count, &out);
        else if (!e && !r.over)
            e = write_pieces(q, frame, &h, 0, frame->count, &out);
        store_free(&h.fragment);
        store_free(&h.contents);
        store_free(&h.title);
        if (!e && r.over)
            e = write_converting(q, frame, options, convert, input, &out, &t);
    }
    int flushed = output_flush(&out);
    free(out.buffer);
    if (e == 0)
        e = flushed;
    return e;
}

int pages_convert_text(void *input, unsigned options, textweave_write_fn *write, textweave_keep_fn *keep,
                       void *context, textweave_report_fn *report, void *report_context)
{
    const struct pages_text *text = input;
    if (keep)
        return textweave_convert_keeping(text->bytes, text->length, options, keep, context, report, report_context);
    if (report)
        return textweave_convert_reporting(text->bytes, text->length, options, write, context, report,
                                           report_context);
    return textweave_convert_with(text->bytes, text->length, options, write, context);
}

size_t pages_hold_for(size_t size)
{
    size_t extra = (size_t)4 << 20;
    return size > (PAGES_HOLD_ALL - extra) / 4 ? PAGES_HOLD_ALL : 4 * size + extra;
}
