/* SPDX-License-Identifier: MIT */
/*
 * textweave._textweave: the library's C interface for Python.
 *
 * The interpreter's lock (the GIL) is released while the library converts,
 * so that threads convert at the same time; it is held only to take the
 * arguments, to make the result object, and to call a Python destination's
 * write method with a block of the fragment (or the function that opens a
 * destination once the source is read). The UTF-8 of a str and the
 * characters of a str result are made without it too (utf8.h), since
 * Python's own codecs would need it and take about as long as the
 * conversion. The text that the library reads is never one that Python
 * code can change meanwhile: str and bytes cannot change, and a writable
 * buffer (bytearray, a writable memoryview, array) is copied first.
 *
 * textweave/__init__.py holds the part of convert() that is about Python's
 * objects (paths, file objects, where a file object's reading stands); this
 * file holds what runs around the library.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "pages.h" /* tables of contents and pages, as the program makes them */
#include "sinks.h" /* write_all and gather, as the program and the library's textweave_to_html */
#include "textweave.h"
#include "utf8.h"

/* The keyword arguments that are options, and their bits of the options
 * word; toc, a table of contents, is none (CONTENTS). */
#define CONTENTS 0u
static const struct {
    const char *name;
    unsigned bit;
} option_names[] = {
    {"character_columns", TEXTWEAVE_CHARACTER_COLUMNS},
    {"safe_links", TEXTWEAVE_SAFE_LINKS},
    {"heading_ids", TEXTWEAVE_HEADING_IDS},
    {"source_lines", TEXTWEAVE_SOURCE_LINES},
    {"toc", CONTENTS},
};

#define OPTION_NAMES (sizeof option_names / sizeof option_names[0])

/* The first line of the docstring of a function that takes one positional
 * argument and the options above as keywords, with its end mark. */
#define SIGNATURE(function, argument)                                                                       \
    function "(" argument ", /, *, character_columns=False, safe_links=False, heading_ids=False, "        \
             "source_lines=False, toc=False)\n--\n\n"

/* What a conversion makes: the library's options word, a table of
 * contents, and a whole page in frame (NULL for a fragment), titled title
 * (NULL for its first heading's), of the file named source (or none). */
struct settings {
    unsigned options;
    int contents;
    const struct pages_frame *frame;
    const char *title, *source;
    size_t title_length, source_length;
};

/*
 * Checks the arguments of such a function, METH_FASTCALL | METH_KEYWORDS,
 * and gives the options. Returns -1 with an exception set, or 0.
 * Hand-made rather than PyArg_ParseTupleAndKeywords, which builds a tuple
 * and a dictionary for every call, while the lock is held.
 */
static int parse_arguments(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                           struct settings *settings)
{
    if (nargs != 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes 1 positional argument (%zd given)", function, nargs);
        return -1;
    }
    PyObject *const *values = args + nargs;
    memset(settings, 0, sizeof *settings);
    Py_ssize_t n = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *name = PyTuple_GET_ITEM(kwnames, i);
        size_t k = 0;
        while (k < OPTION_NAMES && PyUnicode_CompareWithASCIIString(name, option_names[k].name) != 0)
            ++k;
        if (k == OPTION_NAMES) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
            return -1;
        }
        int on = PyObject_IsTrue(values[i]);
        if (on < 0)
            return -1;
        if (on && option_names[k].bit == CONTENTS)
            settings->contents = 1;
        else if (on)
            settings->options |= option_names[k].bit;
    }
    return 0;
}

/* Converts the length bytes at text as settings ask, into write. */
static int convert_text(const struct settings *settings, const char *text, size_t length, textweave_write_fn *write,
                        void *context)
{
    if (!settings->contents && !settings->frame)
        return textweave_convert_with(text, length, settings->options, write, context);
    struct pages_request request = {settings->options, settings->contents, settings->frame,
                                    {settings->title, settings->title_length},
                                    {settings->source, settings->source_length}, NULL, NULL};
    struct pages_text input = {text, length};
    return pages_write(&request, pages_convert_text, &input, PAGES_HOLD_ALL, write, context);
}

/*
 * One text to convert in memory, in steps that alternate between holding
 * the lock and not, so that what takes time runs without it:
 *
 *   job_start, with it: takes the text's bytes, or a str's characters;
 *   job_run, without: makes a str's UTF-8, converts, and counts the
 *     characters of a str's fragment;
 *   job_make, with: makes the result object, of the right size, empty;
 *   job_fill, without: writes the fragment into it, frees the buffers;
 *   job_finish, with: gives the result or raises, and lets go of the text.
 *
 * From job_make to job_finish only the job knows the result, so that
 * filling it without the lock is safe.
 */
struct job {
    PyObject *object;  /* the text, a reference held until job_clear */
    const char *bytes; /* what the library reads */
    size_t length;
    int is_str;             /* a str, whose fragment is a str too */
    int kind;               /* a str's kind when its UTF-8 must be made, else 0 */
    const void *characters; /* and its characters */
    size_t count;
    char *owned;     /* the UTF-8 of a str, or the copy of a writable buffer */
    Py_buffer view;  /* a read-only buffer, while view.obj is not NULL */
    int error;       /* the library's error, or 0 */
    int unencodable; /* the str has a lone surrogate */
    struct gathered out;
    struct utf8_text text; /* what the fragment holds, for a str */
    PyObject *result;
};

/* Returns -1 with an exception set (a wrong type, a buffer that will not
 * be exported, out of memory), or 0. */
static int job_start(struct job *j, PyObject *object, const char *function, int str_allowed)
{
    memset(j, 0, sizeof *j);
    if (str_allowed && PyUnicode_Check(object)) {
#if PY_VERSION_HEX < 0x030C0000
        if (PyUnicode_READY(object) < 0)
            return -1;
#endif
        j->is_str = 1;
        if (PyUnicode_IS_ASCII(object)) {
            j->bytes = PyUnicode_DATA(object);
            j->length = (size_t)PyUnicode_GET_LENGTH(object);
        } else {
            j->kind = PyUnicode_KIND(object);
            j->characters = PyUnicode_DATA(object);
            j->count = (size_t)PyUnicode_GET_LENGTH(object);
        }
    } else if (PyBytes_Check(object)) {
        j->bytes = PyBytes_AS_STRING(object);
        j->length = (size_t)PyBytes_GET_SIZE(object);
    } else if (PyObject_CheckBuffer(object)) {
        if (PyObject_GetBuffer(object, &j->view, PyBUF_SIMPLE) < 0)
            return -1;
        j->bytes = j->view.buf;
        j->length = (size_t)j->view.len;
        if (!j->view.readonly) {
            j->owned = malloc(j->length ? j->length : 1);
            if (!j->owned) {
                PyBuffer_Release(&j->view);
                PyErr_NoMemory();
                return -1;
            }
            memcpy(j->owned, j->bytes, j->length);
            j->bytes = j->owned;
            PyBuffer_Release(&j->view);
        }
    } else {
        PyErr_Format(PyExc_TypeError, "%s() argument must be %sa bytes-like object, not '%.200s'", function,
                     str_allowed ? "str or " : "", Py_TYPE(object)->tp_name);
        return -1;
    }
    Py_INCREF(object);
    j->object = object;
    return 0;
}

/* Converts the text, without the lock. */
static void job_run(struct job *j, const struct settings *settings)
{
    if (j->kind) {
        int e = utf8_encode(j->kind, j->characters, j->count, &j->owned, &j->length);
        if (e != 0) {
            if (e > 0)
                j->unencodable = 1;
            else
                j->error = TEXTWEAVE_ERROR_MEMORY;
            return;
        }
        j->bytes = j->owned;
    }
    /* Room for the fragment by the first block: the text, an eighth more
     * for tags and escapes, and a little for a short text's tags; it
     * doubles when more is needed. */
    j->out.room = j->length + j->length / 8 + 256;
    j->error = convert_text(settings, j->bytes, j->length, gather, &j->out);
    if (j->error == 0 && j->is_str)
        utf8_measure(j->out.bytes, j->out.length, &j->text);
}

/* Makes the empty result, with the lock. */
static void job_make(struct job *j)
{
    if (j->unencodable || j->error || (j->is_str && !j->text.valid))
        return;
    if (j->is_str)
        j->result = PyUnicode_New((Py_ssize_t)j->text.count, j->text.maxchar);
    else
        j->result = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)j->out.length);
    if (!j->result) {
        PyErr_Clear();
        j->error = TEXTWEAVE_ERROR_MEMORY;
    }
}

/* Writes the fragment into the result, with the lock or without it. */
static void job_fill(struct job *j)
{
    if (!j->result)
        return;
    if (!j->is_str)
        memcpy(PyBytes_AS_STRING(j->result), j->out.bytes, j->out.length);
    else if (PyUnicode_IS_ASCII(j->result))
        memcpy(PyUnicode_DATA(j->result), j->out.bytes, j->out.length);
    else
        utf8_decode(j->out.bytes, j->out.length, PyUnicode_KIND(j->result), PyUnicode_DATA(j->result));
    free(j->out.bytes);
    free(j->owned);
    j->out.bytes = j->owned = NULL;
}

/* Raises the exception for an error of the library that is no read or
 * write error: MemoryError, or ValueError for an option that the library
 * does not know. Returns NULL. */
static PyObject *library_error(int e)
{
    if (e == TEXTWEAVE_ERROR_MEMORY)
        return PyErr_NoMemory();
    PyErr_SetString(e == TEXTWEAVE_ERROR_OPTION || e == TEXTWEAVE_ERROR_ARGUMENT ? PyExc_ValueError
                                                                                  : PyExc_SystemError,
                    textweave_error_message(e));
    return NULL;
}

/* Lets go of the text and frees what the job holds, with the lock. */
static void job_clear(struct job *j)
{
    Py_CLEAR(j->object);
    Py_CLEAR(j->result);
    if (j->view.obj)
        PyBuffer_Release(&j->view);
    free(j->owned);
    free(j->out.bytes);
    j->owned = j->out.bytes = NULL;
}

/* The fragment as str or bytes, or NULL with an exception set; then
 * job_clear. */
static PyObject *job_finish(struct job *j)
{
    PyObject *result = NULL;
    if (j->unencodable) {
        /* Python's encoder raises its UnicodeEncodeError, with the place. */
        PyObject *encoded = PyUnicode_AsUTF8String(j->object);
        if (encoded) {
            Py_DECREF(encoded);
            PyErr_SetString(PyExc_SystemError, "textweave: a str that Python encodes was refused");
        }
    } else if (j->error != 0) {
        library_error(j->error);
    } else if (!j->result) { /* a fragment that is not UTF-8: Python's decoder raises */
        result = PyUnicode_DecodeUTF8(j->out.bytes, (Py_ssize_t)j->out.length, "strict");
    } else {
        result = j->result;
        j->result = NULL;
    }
    job_clear(j);
    return result;
}

/* A fragment this long or longer is written into its result without the
 * lock; a shorter one costs less to write than the lock to hand over. */
#define FILL_WITHOUT_LOCK ((size_t)1 << 20)

PyDoc_STRVAR(to_html_doc,
             SIGNATURE("to_html", "text")
             "The HTML fragment of text: str for a str (UTF-8 both ways), bytes for\n"
             "bytes or any other bytes-like object, byte for byte the program's output;\n"
             "with toc, a table of contents of its headings first. A str that UTF-8\n"
             "cannot encode (a lone surrogate) raises UnicodeEncodeError.");

/* Converts one text as settings ask: the fragment, or the page, as str or
 * bytes, or NULL with an exception set. */
static PyObject *convert_one(PyObject *text, const char *function, const struct settings *settings)
{
    struct job j;
    if (job_start(&j, text, function, 1) < 0)
        return NULL;
    Py_BEGIN_ALLOW_THREADS
    job_run(&j, settings);
    Py_END_ALLOW_THREADS
    job_make(&j);
    if (j.out.length >= FILL_WITHOUT_LOCK) {
        Py_BEGIN_ALLOW_THREADS
        job_fill(&j);
        Py_END_ALLOW_THREADS
    } else {
        job_fill(&j);
    }
    return job_finish(&j);
}

static PyObject *to_html(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    struct settings settings;
    if (parse_arguments("to_html", args, nargs, kwnames, &settings) < 0)
        return NULL;
    return convert_one(args[0], "to_html", &settings);
}

PyDoc_STRVAR(to_html_many_doc,
             SIGNATURE("to_html_many", "texts")
             "A list of the fragments of texts, an iterable of str or bytes-like\n"
             "objects, each as to_html gives it, converted with the interpreter's\n"
             "lock released once for all of them: the way for threads to convert\n"
             "small documents at the same time.");

static PyObject *to_html_many(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    struct settings settings;
    if (parse_arguments("to_html_many", args, nargs, kwnames, &settings) < 0)
        return NULL;
    PyObject *texts = PySequence_Fast(args[0], "to_html_many() argument must be an iterable of texts");
    if (!texts)
        return NULL;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(texts);
    struct job *jobs = PyMem_Calloc(n ? (size_t)n : 1, sizeof *jobs);
    PyObject *results = jobs ? PyList_New(n) : PyErr_NoMemory();
    Py_ssize_t started = 0;
    while (results && started < n) {
        if (job_start(&jobs[started], PySequence_Fast_GET_ITEM(texts, started), "to_html_many", 1) < 0)
            Py_CLEAR(results);
        else
            ++started;
    }
    Py_DECREF(texts); /* each job holds its text */
    if (results) {
        Py_ssize_t run = 0; /* up to the first that fails, which raises */
        Py_BEGIN_ALLOW_THREADS
        while (run < n) {
            struct job *j = &jobs[run++];
            job_run(j, &settings);
            if (j->error || j->unencodable)
                break;
        }
        Py_END_ALLOW_THREADS
        for (Py_ssize_t i = 0; i < run; ++i)
            job_make(&jobs[i]);
        Py_BEGIN_ALLOW_THREADS
        for (Py_ssize_t i = 0; i < run; ++i)
            job_fill(&jobs[i]);
        Py_END_ALLOW_THREADS
    }
    for (Py_ssize_t i = 0; i < started; ++i) {
        PyObject *result = results ? job_finish(&jobs[i]) : NULL;
        if (result)
            PyList_SET_ITEM(results, i, result);
        else
            Py_CLEAR(results);
        job_clear(&jobs[i]);
    }
    PyMem_Free(jobs);
    return results;
}

/* The diagnostics of one text, gathered without the lock: each with its
 * code and message copied into one block, as the library's strings live
 * only during the call. */
struct found {
    unsigned long long line, column;
    char *code; /* and the message after its NUL */
    size_t code_length, message_length;
};
struct findings {
    struct found *items;
    size_t count, room;
};

/* A textweave_report_fn into a struct findings: 0, or
 * TEXTWEAVE_ERROR_MEMORY to stop the check. */
static int keep_diagnostic(void *context, const textweave_diagnostic *d)
{
    struct findings *f = context;
    if (f->count == f->room) {
        size_t room = f->room ? 2 * f->room : 16;
        struct found *more = room < ((size_t)-1) / sizeof *more ? realloc(f->items, room * sizeof *more) : NULL;
        if (!more)
            return TEXTWEAVE_ERROR_MEMORY;
        f->items = more;
        f->room = room;
    }
    size_t code_length = strlen(d->code), message_length = strlen(d->message);
    char *strings = malloc(code_length + message_length + 2);
    if (!strings)
        return TEXTWEAVE_ERROR_MEMORY;
    memcpy(strings, d->code, code_length + 1);
    memcpy(strings + code_length + 1, d->message, message_length + 1);
    f->items[f->count++] = (struct found){d->line, d->column, strings, code_length, message_length};
    return 0;
}

static void findings_free(struct findings *f)
{
    for (size_t i = 0; i < f->count; ++i)
        free(f->items[i].code);
    free(f->items);
    memset(f, 0, sizeof *f);
}

/* textweave.Diagnostic, made when the module is. */
static PyTypeObject *diagnostic_type;

static PyStructSequence_Field diagnostic_fields[] = {
    {"line", "the line of the text, from 1"},
    {"column", "the column in that line, from 1, in bytes of its UTF-8"},
    {"code", "what almost formed, such as 'underline-length': the same from release to release"},
    {"message", "what was found and the fix, in plain words"},
    {NULL, NULL},
};

static PyStructSequence_Desc diagnostic_desc = {
    "textweave.Diagnostic",
    "A place where the text almost follows a convention: Diagnostic(line, column, code, message).",
    diagnostic_fields,
    4,
};

/* The list of Diagnostics of f, or NULL with an exception set. A message
 * is UTF-8; a byte of it that is not is U+FFFD in the str. */
static PyObject *diagnostic_list(const struct findings *f)
{
    PyObject *list = PyList_New((Py_ssize_t)f->count);
    for (size_t i = 0; list && i < f->count; ++i) {
        const struct found *d = &f->items[i];
        PyObject *item = PyStructSequence_New(diagnostic_type);
        PyObject *fields[4] = {
            PyLong_FromUnsignedLongLong(d->line),
            PyLong_FromUnsignedLongLong(d->column),
            PyUnicode_DecodeUTF8(d->code, (Py_ssize_t)d->code_length, "replace"),
            PyUnicode_DecodeUTF8(d->code + d->code_length + 1, (Py_ssize_t)d->message_length, "replace"),
        };
        int complete = item != NULL;
        for (int k = 0; k < 4; ++k) {
            if (!fields[k])
                complete = 0;
            if (item && fields[k])
                PyStructSequence_SET_ITEM(item, k, fields[k]);
            else
                Py_XDECREF(fields[k]);
        }
        if (!complete) {
            Py_XDECREF(item);
            Py_CLEAR(list);
            break;
        }
        PyList_SET_ITEM(list, (Py_ssize_t)i, item);
    }
    return list;
}

PyDoc_STRVAR(check_doc,
             SIGNATURE("check", "text")
             "The diagnostics of text, str or a bytes-like object, converted with the\n"
             "options as to_html converts it: the places where it almost follows a\n"
             "convention, as a list of Diagnostic(line, column, code, message) in the\n"
             "order of their places. line and column count from 1, the column in bytes\n"
             "of the line's UTF-8 (of a str's, as to_html converts it), as the program\n"
             "tells them. A str that UTF-8 cannot encode raises UnicodeEncodeError.");

static PyObject *check(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    struct settings settings; /* toc changes no diagnostic */
    if (parse_arguments("check", args, nargs, kwnames, &settings) < 0)
        return NULL;
    unsigned options = settings.options;
    struct job j;
    if (job_start(&j, args[0], "check", 1) < 0)
        return NULL;
    struct findings f = {NULL, 0, 0};
    Py_BEGIN_ALLOW_THREADS
    if (j.kind) {
        int e = utf8_encode(j.kind, j.characters, j.count, &j.owned, &j.length);
        if (e > 0)
            j.unencodable = 1;
        else if (e < 0)
            j.error = TEXTWEAVE_ERROR_MEMORY;
        j.bytes = j.owned;
    }
    if (!j.unencodable && !j.error)
        j.error = textweave_check(j.bytes, j.length, options, keep_diagnostic, &f);
    Py_END_ALLOW_THREADS
    PyObject *result = NULL;
    if (!j.unencodable && !j.error)
        result = diagnostic_list(&f);
    findings_free(&f);
    if (result) {
        job_clear(&j);
        return result;
    }
    if (!j.unencodable && !j.error)
        job_clear(&j); /* the list's exception stands */
    else
        job_finish(&j); /* raises the encoder's error or the library's */
    return NULL;
}

/* Sets OSError for errno value `number` and the file `name` (None when it
 * has none). Returns NULL. */
static PyObject *os_error(int number, PyObject *name)
{
    errno = number;
    return name == Py_None ? PyErr_SetFromErrno(PyExc_OSError)
                           : PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name);
}

/* A file descriptor from a Python int. Returns -1 with an exception set,
 * or 0. */
static int as_fd(PyObject *number, int *fd)
{
    long n = PyLong_AsLong(number);
    if (n == -1 && PyErr_Occurred())
        return -1;
    if (n < 0 || n > INT_MAX) {
        PyErr_SetString(PyExc_ValueError, "a file descriptor out of range");
        return -1;
    }
    *fd = (int)n;
    return 0;
}

/* Where convert() writes: a file descriptor, written here without the
 * lock (and opened first, with it, when it is opened after reading), or a
 * Python object's write method, called with it. */
struct destination {
    int fd;
    PyObject *write;
    PyObject *open;        /* with OPEN_AFTER_READING: gives fd, called once the source is read */
    PyThreadState *thread; /* the thread's state while the lock is released */
    int raised;            /* write or open raised an exception, which is pending */
};

/* A flag of convert() beside textweave_convert_fd's, never handed to the
 * library: the destination is a function that opens it and gives its
 * file descriptor, called once the source has been read whole. */
#define OPEN_AFTER_READING (1u << 16)

/* A flag of convert() beside textweave_convert_fd's, never handed to the
 * library: a table of contents first. */
#define WITH_CONTENTS (1u << 17)

/* Calls d->open for the destination's descriptor, with the lock. Returns
 * 0, or 1 with an exception pending. */
static int open_destination(struct destination *d)
{
    PyObject *opened = PyObject_CallNoArgs(d->open);
    Py_CLEAR(d->open);
    if (!opened)
        return 1;
    int status = 0;
    if (!PyLong_Check(opened)) {
        PyErr_Format(PyExc_TypeError, "convert() destination opener gave '%.200s', not a file descriptor",
                     Py_TYPE(opened)->tp_name);
        status = 1;
    } else if (as_fd(opened, &d->fd) < 0) {
        status = 1;
    }
    Py_DECREF(opened);
    return status;
}

/* Writes the whole block to the descriptor, opening it first when it is
 * opened late; returns 0, the errno value (EIO for a write that takes
 * nothing), or 1 with open's exception pending. */
static int write_fd(void *context, const char *bytes, size_t length)
{
    struct destination *d = context;
    if (d->open) {
        PyEval_RestoreThread(d->thread);
        d->raised = open_destination(d);
        d->thread = PyEval_SaveThread();
        if (d->raised)
            return 1;
    }
    return write_all(d->fd, bytes, length);
}

/*
 * How many bytes of a block of `length` bytes a write method took, from
 * what it returned: None took them all, as a buffered file's write does;
 * an int from 0 to length took that many, as a raw file's does. Returns
 * -1 with TypeError (not None nor an int) or ValueError (an int out of
 * that range) set.
 */
static Py_ssize_t bytes_taken(PyObject *result, size_t length)
{
    if (result == Py_None)
        return (Py_ssize_t)length;
    if (!PyLong_Check(result)) {
        PyErr_Format(PyExc_TypeError, "convert() destination's write() returned '%.200s', not an int or None",
                     Py_TYPE(result)->tp_name);
        return -1;
    }
    Py_ssize_t n = PyLong_AsSsize_t(result);
    if (n == -1 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError))
            return -1;
        PyErr_Clear();
    }
    if (n < 0 || (size_t)n > length) {
        PyErr_Format(PyExc_ValueError, "convert() destination's write() returned %R for a block of %zu bytes",
                     result, length);
        return -1;
    }
    return n;
}

/*
 * Hands the block to the destination's write method as bytes (a copy: the
 * library's block is valid only during this call, and write may keep what
 * it is given). A write that takes fewer bytes than it was given, as a raw
 * file may, gets the rest; one that takes none is an OSError (EIO), as
 * nothing would come of calling it again (see bytes_taken for what it may
 * return). Returns 0, or 1 with the exception that write raised (or a
 * signal's, such as KeyboardInterrupt) pending.
 */
static int write_python(void *context, const char *bytes, size_t length)
{
    struct destination *d = context;
    PyEval_RestoreThread(d->thread);
    int status = 0;
    while (length > 0) {
        PyObject *block = PyBytes_FromStringAndSize(bytes, (Py_ssize_t)length);
        PyObject *result = block ? PyObject_CallOneArg(d->write, block) : NULL;
        Py_XDECREF(block);
        Py_ssize_t written = result ? bytes_taken(result, length) : -1;
        Py_XDECREF(result);
        if (written == 0) { /* took nothing: an error, as it would take nothing again */
            errno = EIO;
            PyErr_SetFromErrno(PyExc_OSError);
        }
        if (written <= 0) {
            status = 1;
            break;
        }
        bytes += written;
        length -= (size_t)written;
    }
    if (status == 0 && PyErr_CheckSignals() < 0)
        status = 1;
    d->raised = status;
    d->thread = PyEval_SaveThread();
    return status;
}

PyDoc_STRVAR(convert_doc,
             "convert(source, flags, options, destination, source_name, destination_name, /)\n"
             "--\n\n"
             "Converts source, a file descriptor or a bytes-like object, to destination,\n"
             "a file descriptor or a write method; flags are textweave_convert_fd's and\n"
             "OPEN_AFTER_READING, with which destination is a function that opens it and\n"
             "gives its descriptor, called once the source has been read whole (at the\n"
             "first block, or at the end), never when reading fails, and WITH_CONTENTS, a\n"
             "table of contents first. The names go into OSError. textweave.convert is\n"
             "the function to use.");

static PyObject *convert(PyObject *module, PyObject *args)
{
    PyObject *source, *target, *source_name, *destination_name;
    unsigned flags, options;
    if (!PyArg_ParseTuple(args, "OIIOOO:convert", &source, &flags, &options, &target, &source_name,
                          &destination_name))
        return NULL;
    struct destination d = {-1, NULL, NULL, NULL, 0};
    textweave_write_fn *write = write_python;
    struct settings settings;
    memset(&settings, 0, sizeof settings);
    settings.options = options;
    settings.contents = (flags & WITH_CONTENTS) != 0;
    flags &= ~WITH_CONTENTS;
    if (flags & OPEN_AFTER_READING) {
        if (!PyCallable_Check(target)) {
            PyErr_SetString(PyExc_TypeError, "convert() destination must be a function that opens it");
            return NULL;
        }
        flags = (flags & ~OPEN_AFTER_READING) | TEXTWEAVE_READ_WHOLE;
        Py_INCREF(target);
        d.open = target;
        write = write_fd;
    } else if (PyLong_Check(target)) {
        if (as_fd(target, &d.fd) < 0)
            return NULL;
        write = write_fd;
    } else if (PyCallable_Check(target)) {
        d.write = target;
    } else {
        PyErr_SetString(PyExc_TypeError, "convert() destination must be a file descriptor or a write method");
        return NULL;
    }

    /* A bytes-like source is read already, whole; an int is a descriptor. */
    int fd = -1;
    struct job j;
    memset(&j, 0, sizeof j);
    if (PyLong_Check(source) ? as_fd(source, &fd) < 0 : job_start(&j, source, "convert", 0) < 0) {
        Py_XDECREF(d.open);
        return NULL;
    }

    int e, number = 0;
    d.thread = PyEval_SaveThread();
    if (fd >= 0 && settings.contents) {
        struct pages_request request = {options, 1, NULL, {NULL, 0}, {NULL, 0}, NULL, NULL};
        struct pages_fd input = {fd, flags, 0, 0, 0, 0, 0};
        e = pages_write(&request, pages_convert_fd, &input, pages_fd_hold(fd), write, &d);
    } else if (fd >= 0) {
        e = textweave_convert_fd_with(fd, flags, options, write, &d);
    } else {
        e = convert_text(&settings, j.bytes, j.length, write, &d);
    }
    if (e == TEXTWEAVE_ERROR_READ)
        number = errno;
    PyEval_RestoreThread(d.thread);
    job_clear(&j);
    if (e == 0 && d.open && open_destination(&d) != 0) /* an empty fragment: opened all the same */
        return NULL;
    Py_CLEAR(d.open);

    if (e == 0)
        Py_RETURN_NONE;
    if (d.raised)
        return NULL;
    if (e == TEXTWEAVE_ERROR_READ)
        return os_error(number, source_name);
    if (e == TEXTWEAVE_ERROR_CHANGED) {
        /* No errno value tells it: OSError(None, message, name). */
        PyObject *error = PyObject_CallFunction(PyExc_OSError, "OsO", Py_None, textweave_error_message(e),
                                                source_name);
        if (error) {
            PyErr_SetObject(PyExc_OSError, error);
            Py_DECREF(error);
        }
        return NULL;
    }
    if (e > 0)
        return os_error(e, destination_name);
    return library_error(e);
}

/* The UTF-8 of a str, or NULL with *bytes NULL for None; -1 with an
 * exception set for anything else, or a str that UTF-8 cannot encode. */
static int text_or_none(PyObject *object, const char *what, struct pages_text *text)
{
    text->bytes = NULL;
    text->length = 0;
    if (object == Py_None)
        return 0;
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "to_page() %s must be str or None, not '%.200s'", what,
                     Py_TYPE(object)->tp_name);
        return -1;
    }
    Py_ssize_t length;
    text->bytes = PyUnicode_AsUTF8AndSize(object, &length);
    if (!text->bytes)
        return -1;
    text->length = (size_t)length;
    return 0;
}

/* The frame of a page: the template's, or the built-in one with lang and
 * the style sheets of css, a tuple of str. Returns -1 with an exception
 * set: TypeError, ValueError for a language tag, an address or a template
 * that is none, or MemoryError. */
static int make_frame(struct pages_frame *frame, PyObject *lang_object, PyObject *css, PyObject *template_object)
{
    struct pages_text lang, template_text;
    if (text_or_none(lang_object, "lang", &lang) < 0 || text_or_none(template_object, "template", &template_text) < 0)
        return -1;
    int e;
    if (template_text.bytes && (lang.bytes || PyTuple_GET_SIZE(css) > 0)) {
        /* As the program refuses --lang and --css with --template. */
        PyErr_Format(PyExc_ValueError, "to_page() %s does nothing with template, which writes its own head",
                     lang.bytes ? "lang" : "css");
        return -1;
    }
    if (template_text.bytes) {
        struct pages_template_error error;
        e = pages_frame_template(frame, template_text.bytes, template_text.length, &error);
        if (e == PAGES_ERROR_TEMPLATE) {
            if (error.length == 0)
                PyErr_Format(PyExc_ValueError, "to_page() template: %s placeholder", error.what);
            else if (strcmp(error.what, "unknown placeholder") == 0) {
                PyObject *placeholder = PyUnicode_DecodeUTF8(template_text.bytes + error.at, (Py_ssize_t)error.length,
                                                             "strict");
                if (placeholder)
                    PyErr_Format(PyExc_ValueError, "to_page() template, line %zu: unknown placeholder '%U' (the "
                                 "placeholders are {{title}}, {{body}}, {{toc}} and {{source}})", error.line,
                                 placeholder);
                Py_XDECREF(placeholder);
            } else
                PyErr_Format(PyExc_ValueError, "to_page() template, line %zu: %s placeholder", error.line, error.what);
            return -1;
        }
    } else {
        if (lang.bytes && !pages_is_language_tag(lang)) {
            PyErr_Format(PyExc_ValueError, "to_page() lang must be a language tag such as 'en' or 'pt-BR', not %R",
                         lang_object);
            return -1;
        }
        Py_ssize_t n = PyTuple_GET_SIZE(css);
        struct pages_text *addresses = PyMem_Calloc(n ? (size_t)n : 1, sizeof *addresses);
        if (!addresses) {
            PyErr_NoMemory();
            return -1;
        }
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject *address = PyTuple_GET_ITEM(css, i);
            if (!PyUnicode_Check(address)) {
                PyErr_Format(PyExc_TypeError, "to_page() css must hold str, not '%.200s'", Py_TYPE(address)->tp_name);
            } else if (text_or_none(address, "css", &addresses[i]) == 0 && !pages_is_address(addresses[i])) {
                PyErr_Format(PyExc_ValueError,
                             "to_page() css must hold addresses, UTF-8 without control characters, not %R", address);
            }
            if (PyErr_Occurred()) {
                PyMem_Free(addresses);
                return -1;
            }
        }
        e = pages_frame_standard(frame, lang, addresses, (size_t)n);
        PyMem_Free(addresses);
    }
    if (e != 0) {
        PyErr_NoMemory();
        return -1;
    }
    return 0;
}

PyDoc_STRVAR(page_doc,
             "page(text, options, toc, title, source, lang, css, template, /)\n"
             "--\n\n"
             "The whole page of text, str for a str and bytes for bytes: options are the\n"
             "options word, toc a table of contents, and title, source, lang and template\n"
             "str or None, css a tuple of str. textweave.to_page is the function to use.");

static PyObject *page(PyObject *module, PyObject *args)
{
    PyObject *text, *title, *source, *lang, *css, *template_object;
    unsigned options;
    int contents;
    if (!PyArg_ParseTuple(args, "OIpOOOO!O:page", &text, &options, &contents, &title, &source, &lang, &PyTuple_Type,
                          &css, &template_object))
        return NULL;
    struct settings settings;
    memset(&settings, 0, sizeof settings);
    settings.options = options;
    settings.contents = contents;
    struct pages_text title_text, source_text;
    if (text_or_none(title, "title", &title_text) < 0 || text_or_none(source, "source", &source_text) < 0)
        return NULL;
    settings.title = title_text.bytes;
    settings.title_length = title_text.length;
    settings.source = source_text.bytes;
    settings.source_length = source_text.length;
    struct pages_frame frame;
    memset(&frame, 0, sizeof frame);
    if (make_frame(&frame, lang, css, template_object) < 0)
        return NULL;
    settings.frame = &frame;
    PyObject *result = convert_one(text, "to_page", &settings);
    pages_frame_free(&frame);
    return result;
}

static PyMethodDef methods[] = {
    {"to_html", (PyCFunction)(void (*)(void))to_html, METH_FASTCALL | METH_KEYWORDS, to_html_doc},
    {"to_html_many", (PyCFunction)(void (*)(void))to_html_many, METH_FASTCALL | METH_KEYWORDS, to_html_many_doc},
    {"check", (PyCFunction)(void (*)(void))check, METH_FASTCALL | METH_KEYWORDS, check_doc},
    {"convert", convert, METH_VARARGS, convert_doc},
    {"page", page, METH_VARARGS, page_doc},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "textweave._textweave",
    .m_doc = "The textweave library, compiled in; use the package textweave.",
    .m_size = -1,
    .m_methods = methods,
};

PyMODINIT_FUNC PyInit__textweave(void)
{
    PyObject *m = PyModule_Create(&module);
    if (!m)
        return NULL;
    if (!diagnostic_type && !(diagnostic_type = PyStructSequence_NewType(&diagnostic_desc))) {
        Py_DECREF(m);
        return NULL;
    }
    Py_INCREF(diagnostic_type);
    if (PyModule_AddObject(m, "Diagnostic", (PyObject *)diagnostic_type) < 0) {
        Py_DECREF(diagnostic_type);
        Py_DECREF(m);
        return NULL;
    }
    if (PyModule_AddStringConstant(m, "__version__", textweave_version()) < 0 ||
        PyModule_AddIntConstant(m, "CHARACTER_COLUMNS", TEXTWEAVE_CHARACTER_COLUMNS) < 0 ||
        PyModule_AddIntConstant(m, "SAFE_LINKS", TEXTWEAVE_SAFE_LINKS) < 0 ||
        PyModule_AddIntConstant(m, "HEADING_IDS", TEXTWEAVE_HEADING_IDS) < 0 ||
        PyModule_AddIntConstant(m, "SOURCE_LINES", TEXTWEAVE_SOURCE_LINES) < 0 ||
        PyModule_AddIntConstant(m, "READ_WHOLE", TEXTWEAVE_READ_WHOLE) < 0 ||
        PyModule_AddIntConstant(m, "OPEN_AFTER_READING", OPEN_AFTER_READING) < 0 ||
        PyModule_AddIntConstant(m, "WITH_CONTENTS", WITH_CONTENTS) < 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
