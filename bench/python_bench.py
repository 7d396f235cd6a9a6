#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures the Python package textweave beside the converters that Python
users pick, in one process and the same run, and prints Markdown tables on
standard output (progress goes to standard error):

1. per document on the many-documents workload (1,000 documents of 1 to
   16 KB, gen_corpus documents), and MB/s on the 16 MB mixed corpus, for
   textweave from bytes and from str, cmarkgfm, markdown-it-py, mistune,
   Python-Markdown and docutils (each from str, as they take it);
2. textweave's time per document beside the C library's own on the same
   documents (bench/many_documents, run from here in turns with it);
3. N threads converting the documents at once against one thread, for N up
   to the cores (at most 8): one call per document, and batches of
   documents per call (to_html_many);
4. when the set of real documents is there (bench/real/fetch.sh), the time
   per document on it, over all and by size, for textweave from bytes and
   from str and cmarkgfm, beside the C library's own (bench/in_process,
   run from here in turns with them).

Run it with the Python that has the package installed, from anywhere:

    VENV/bin/python bench/python_bench.py

Settings, from the environment, as bench/run.sh takes them:
  BENCH_BUILD    a build of the project with the benchmark tools
                 (default: build/release in the source tree)
  BENCH_SCRATCH  folder for the documents and corpus (default:
                 ${TMPDIR:-/tmp}/textweave-bench, shared with bench/run.sh)
  BENCH_RUNS     timed runs per converter, after a warm-up (default: 10);
                 a converter gets fewer when they would take more than
                 BENCH_BUDGET seconds (default: 20), and at least one; the
                 rounds over the real documents
  BENCH_REAL     the set of real documents, as bench/real/fetch.sh
                 assembles it (default: build/real in the source tree)
  BENCH_PARTS    real to measure the real documents alone
"""
import hashlib
import os
import platform
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import textweave

ROOT = Path(__file__).resolve().parent.parent
BUILD = Path(os.environ.get("BENCH_BUILD", ROOT / "build" / "release"))
SCRATCH = Path(os.environ.get("BENCH_SCRATCH", Path(os.environ.get("TMPDIR", "/tmp")) / "textweave-bench"))
RUNS = int(os.environ.get("BENCH_RUNS", "10"))
BUDGET = float(os.environ.get("BENCH_BUDGET", "20"))
DOCUMENTS = 1000
CORPUS_MB = 16
SEED = "1"
BATCH = 50
REAL = Path(os.environ.get("BENCH_REAL", ROOT / "build" / "real"))
REAL_ALONE = os.environ.get("BENCH_PARTS") == "real"
MANIFEST = ROOT / "bench" / "real" / "manifest.sha256"
# The classes of size of the real documents, as bench/in_process has them:
# (name, label, lower bound in bytes); a class holds its lower bound.
CLASSES = [("under-4k", "under 4 KB", 0), ("4k-16k", "4-16 KB", 4000), ("16k-64k", "16-64 KB", 16000),
           ("64k-up", "64 KB and up", 64000)]


def say(message):
    print(f"python_bench: {message}", file=sys.stderr, flush=True)


def tool(name):
    path = BUILD / name
    if not path.is_file():
        sys.exit(f"python_bench: {path} is missing: cmake --preset release && cmake --build --preset release")
    return path


def fresh(path):
    """True when path exists and is newer than the generator."""
    return path.exists() and path.stat().st_mtime >= tool("bench/gen_corpus").stat().st_mtime


def inputs():
    """The documents, as bytes, and the mixed corpus, made as bench/run.sh
    makes them when they are missing or older than the generator."""
    SCRATCH.mkdir(parents=True, exist_ok=True)
    folder = SCRATCH / f"documents-{DOCUMENTS}"
    census = SCRATCH / f"documents-{DOCUMENTS}.census"
    if not fresh(census):
        say(f"generating {DOCUMENTS} documents in {folder}")
        folder.mkdir(exist_ok=True)
        for old in folder.glob("*.txt"):
            old.unlink()
        with open(census, "wb") as out:
            subprocess.run([str(tool("bench/gen_corpus")), "documents", str(DOCUMENTS), str(folder), SEED],
                           stderr=out, check=True)
    corpus = SCRATCH / f"mixed-{CORPUS_MB}.txt"
    if not fresh(corpus) or not fresh(Path(f"{corpus}.census")):
        say(f"generating {corpus}")
        with open(corpus, "wb") as out, open(f"{corpus}.census", "wb") as err:
            subprocess.run([str(tool("bench/gen_corpus")), "mixed", str(CORPUS_MB), SEED], stdout=out, stderr=err,
                           check=True)
    names = sorted(folder.glob("*.txt"))
    return names, [name.read_bytes() for name in names], corpus.read_bytes()


def converters():
    """The converters, each a function of a str (or bytes, for textweave
    from bytes), by name; the ones not installed are left out, with a
    word."""
    found = {
        "textweave (bytes)": textweave.to_html,
        "textweave (str)": textweave.to_html,
    }
    try:
        import cmarkgfm

        found["cmarkgfm"] = cmarkgfm.markdown_to_html
    except ImportError:
        say("cmarkgfm is not installed (python3-cmarkgfm)")
    try:
        from markdown_it import MarkdownIt

        found["markdown-it-py"] = MarkdownIt().render
    except ImportError:
        say("markdown-it-py is not installed (python3-markdown-it)")
    try:
        import mistune

        found["mistune"] = mistune.html
    except ImportError:
        say("mistune is not installed (python3-mistune)")
    try:
        import markdown

        md = markdown.Markdown()
        found["Python-Markdown"] = lambda text: md.reset().convert(text)
    except ImportError:
        say("Python-Markdown is not installed (python3-markdown)")
    try:
        from docutils.core import publish_parts

        settings = {"report_level": 5, "halt_level": 5, "input_encoding": "unicode", "output_encoding": "unicode",
                    "file_insertion_enabled": False, "raw_enabled": False}
        found["docutils (reStructuredText)"] = lambda text: publish_parts(
            text, writer_name="html5", settings_overrides=settings)["body"]
    except ImportError:
        say("docutils is not installed (python3-docutils)")
    return found


def timed_runs(work, name):
    """Seconds of each timed run of work(), after a warm-up: RUNS of them,
    or as many as fit in BUDGET seconds, at least one."""
    start = time.perf_counter()
    work()
    first = time.perf_counter() - start
    runs = max(1, min(RUNS, int(BUDGET / max(first, 1e-9))))
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    say(f"{name}: {runs} runs, median {statistics.median(times):.4f} s")
    return times


def measure_converters(documents, corpus):
    rows = []
    texts = {"bytes": documents, "str": [d.decode("utf-8") for d in documents]}
    whole = {"bytes": corpus, "str": corpus.decode("utf-8")}
    for name, convert in converters().items():
        kind = "bytes" if name == "textweave (bytes)" else "str"
        each = texts[kind]

        def documents_once():
            for text in each:
                convert(text)

        per_document = statistics.median(timed_runs(documents_once, f"{name}, documents")) / len(each)
        corpus_seconds = statistics.median(timed_runs(lambda: convert(whole[kind]), f"{name}, corpus"))
        rows.append((name, per_document, len(corpus) / 1e6 / corpus_seconds))
    return rows


def binding_cost(names, documents, rounds=7):
    """textweave's time per document from bytes and the C library's own on
    the same documents (bench/many_documents, which first checks its output
    against the program's), measured in turns, so that both see the same
    machine: the medians over the rounds."""
    expected = SCRATCH / "documents.html"
    with open(expected, "wb") as out:
        for name in names:
            with open(name, "rb") as source:
                subprocess.run([str(tool("textweave"))], stdin=source, stdout=out, check=True)
    command = [str(tool("bench/many_documents")), "-r", "3", str(expected)] + [str(n) for n in names]
    python, library = [], []
    for _ in range(rounds):
        result = subprocess.run(command, capture_output=True, text=True, check=True)
        library.append(float(dict(field.split("=") for field in result.stdout.split())["wall"]))
        times = []
        for _ in range(3):
            start = time.perf_counter()
            for text in documents:
                textweave.to_html(text)
            times.append((time.perf_counter() - start) / len(documents))
        python.append(statistics.median(times))
    say(f"textweave and the C library in turns, {rounds} rounds")
    return statistics.median(python), statistics.median(library)


def thread_counts():
    most = min(os.cpu_count() or 1, 8)
    counts = [n for n in (1, 2, 4, 8) if n <= most]
    if most not in counts:
        counts.append(most)
    return counts


def measure_threads(documents, repeats=20):
    """The speed-up of N threads over one, converting every document
    `repeats` times, each thread its share: one to_html call a document, or
    to_html_many over batches of BATCH."""
    ways = {
        "to_html, bytes": (documents, False),
        "to_html, str": ([d.decode("utf-8") for d in documents], False),
        f"to_html_many, batches of {BATCH}, bytes": (documents, True),
        f"to_html_many, batches of {BATCH}, str": ([d.decode("utf-8") for d in documents], True),
    }
    rows = []
    for name, (texts, batched) in ways.items():
        work = texts * repeats

        def share(part):
            if batched:
                for i in range(0, len(part), BATCH):
                    textweave.to_html_many(part[i:i + BATCH])
            else:
                for text in part:
                    textweave.to_html(text)

        seconds = {}
        for n in thread_counts():
            parts = [work[i::n] for i in range(n)]
            with ThreadPoolExecutor(n) as pool:
                list(pool.map(lambda _: None, range(n)))  # the threads started

                def all_at_once():
                    list(pool.map(share, parts))

                seconds[n] = statistics.median(timed_runs(all_at_once, f"{name}, {n} threads"))
        rows.append((name, {n: seconds[1] / s for n, s in seconds.items()}, seconds[1] / len(work)))
    return rows


def real_documents():
    """The real documents' paths and bytes, in the manifest's order, when
    the set is there and every document is the manifest's; else None, with
    a word."""
    folder = REAL / "documents"
    if not folder.is_dir():
        say(f"the real documents are not in {REAL}: bench/real/fetch.sh {REAL} assembles them; leaving them out")
        return None
    names, documents, wrong = [], [], []
    for line in MANIFEST.read_text(encoding="utf-8").splitlines():
        digest, path = line[:64], line[66:]
        name = folder / path
        try:
            data = name.read_bytes()
        except OSError:
            data = None
        if data is None or hashlib.sha256(data).hexdigest() != digest:
            wrong.append(path)
            continue
        names.append(name)
        documents.append(data)
    if wrong:
        say(f"{len(wrong)} of the real documents in {folder} are missing or differ from {MANIFEST}, {wrong[0]} "
            f"the first: bench/real/fetch.sh {REAL} assembles them anew; leaving them out")
        return None
    return names, documents


def size_class(length):
    return next(name for name, _, bound in reversed(CLASSES) if length >= bound)


def library_in_process(names):
    """The C library's time per document on the files, by class, from one
    round of bench/in_process after its warm-up: {class: seconds}."""
    result = subprocess.run([str(tool("bench/in_process")), "-r", "1", "-c", "textweave"] + [str(n) for n in names],
                            capture_output=True, text=True, check=True)
    seconds = {}
    for line in result.stdout.splitlines():
        fields = dict(field.split("=", 1) for field in line.split())
        seconds[fields["class"]] = float(fields["per_document"])
    return seconds


def measure_real(names, documents):
    """Per document on the real documents, over all and by class: textweave
    from bytes and from str and cmarkgfm (from str), every document once a
    round, the converters in turns with the C library's own loop
    (bench/in_process), after a warm-up round; the medians over the rounds.
    Gives the rows (name, {class: seconds per document}) and the classes'
    (documents, bytes)."""
    texts = [d.decode("utf-8") for d in documents]
    ways = {"textweave (bytes)": (textweave.to_html, documents), "textweave (str)": (textweave.to_html, texts)}
    try:
        import cmarkgfm

        ways["cmarkgfm"] = (cmarkgfm.markdown_to_html, texts)
    except ImportError:
        say("cmarkgfm is not installed (python3-cmarkgfm); leaving it out of the real documents")
    members = {name: [i for i, d in enumerate(documents) if size_class(len(d)) == name] for name, _, _ in CLASSES}
    members = {name: indices for name, indices in members.items() if indices}
    sizes = {name: (len(indices), sum(len(documents[i]) for i in indices)) for name, indices in members.items()}
    sizes["all"] = (len(documents), sum(map(len, documents)))
    samples = {name: {k: [] for k in sizes} for name in list(ways) + ["C library (in_process, in turns)"]}
    say(f"real documents: {RUNS} rounds")
    for round in range(RUNS + 1):
        for name, (convert, inputs) in ways.items():
            total = 0.0
            for k, indices in members.items():
                each = [inputs[i] for i in indices]
                start = time.perf_counter()
                for text in each:
                    convert(text)
                elapsed = time.perf_counter() - start
                total += elapsed
                if round:
                    samples[name][k].append(elapsed / len(indices))
            if round:
                samples[name]["all"].append(total / len(documents))
        library = library_in_process(names)
        if round:
            for k in sizes:
                samples["C library (in_process, in turns)"][k].append(library[k])
    rows = [(name, {k: statistics.median(v) for k, v in by_class.items()}) for name, by_class in samples.items()]
    return rows, sizes


def print_real(rows, sizes):
    classes = [("all", "all")] + [(name, label) for name, label, _ in CLASSES if name in sizes]
    total_documents, total_bytes = sizes["all"]
    print(f"{total_documents} real documents ({total_bytes / 1e6:.1f} MB, bench/real), in one process, one call a "
          f"document, the converters and the C library's loop in turns; time per document, median of {RUNS} rounds:")
    print()
    print("| converter | " + " | ".join(f"{label} ({sizes[k][0]}, {sizes[k][1] / 1e6:.1f} MB)" for k, label in classes)
          + " | MB/s, all | × C library, all |")
    print("|---|" + "--:|" * (len(classes) + 2))
    library = rows[-1][1]["all"]
    for name, seconds in rows:
        print(f"| {name} | " + " | ".join(f"{seconds[k] * 1e6:.1f} µs" for k, _ in classes)
              + f" | {total_bytes / 1e6 / (seconds['all'] * total_documents):.0f} | {seconds['all'] / library:.2f} |")


def revision():
    try:
        r = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"], capture_output=True, text=True,
                           check=True).stdout.strip()
        if subprocess.run(["git", "-C", str(ROOT), "diff", "--quiet", "HEAD"]).returncode:
            r += " with local changes"
        return r
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def machine():
    model = platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"{model}, {os.cpu_count()} threads"


def main():
    if REAL_ALONE:
        real = real_documents()
        if not real:
            sys.exit(1)
        print(f"textweave {textweave.__version__} ({revision()}), Python {platform.python_version()}, {machine()}, "
              f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}")
        print()
        print_real(*measure_real(*real))
        return
    names, documents, corpus = inputs()
    say(f"{len(documents)} documents ({sum(map(len, documents)) / 1e6:.1f} MB), corpus {len(corpus) / 1e6:.1f} MB")
    python, library = binding_cost(names, documents)
    rows = measure_converters(documents, corpus)
    threads = measure_threads(documents)
    real = real_documents()
    if real:
        real_rows, real_sizes = measure_real(*real)

    print(f"textweave {textweave.__version__} ({revision()}), Python {platform.python_version()}, {machine()}, "
          f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}")
    print()
    cmark = next((r for r in rows if r[0] == "cmarkgfm"), None)
    print("| converter | per document | × textweave (bytes) | MB/s, mixed 16 MB |" + (" per document × cmarkgfm |" if cmark else ""))
    print("|---|--:|--:|--:|" + ("--:|" if cmark else ""))
    first = rows[0][1]
    for name, per_document, rate in rows:
        line = f"| {name} | {per_document * 1e6:.1f} µs | {per_document / first:.1f} | {rate:.1f} |"
        if cmark:
            line += f" {per_document / cmark[1]:.3f} |"
        print(line)
    print()
    print(f"Measured in turns: textweave from bytes {python * 1e6:.1f} µs a document, the C library "
          f"(bench/many_documents) {library * 1e6:.1f} µs: {python / library:.2f} times it.")
    print()
    counts = thread_counts()
    print("| threads at once | one thread, per document | " + " | ".join(f"{n} threads" for n in counts[1:]) + " |")
    print("|---|--:|" + "--:|" * (len(counts) - 1))
    for name, speedups, single in threads:
        print(f"| {name} | {single * 1e6:.1f} µs | "
              + " | ".join(f"{speedups[n]:.2f} × ({speedups[n] / n:.2f} N)" for n in counts[1:]) + " |")
    print()
    if real:
        print_real(real_rows, real_sizes)
    else:
        print(f"Real documents: not measured (the set is not in {REAL}; bench/real/fetch.sh assembles it).")


if __name__ == "__main__":
    main()
