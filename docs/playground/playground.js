// SPDX-License-Identifier: MIT
// The playground: the editor's text converted as it is typed, shown as a
// browser shows the fragment and as its HTML, its diagnostics marked in the
// editor and listed under it; the text and the options kept in the page's
// address after "#", as text=...&columns&safe. The result is converted with
// source lines, whatever the options, and the two panes follow each other
// by them: the result keeps the block of the editor's line in view, and a
// click on the result, or scrolling it, brings the editor to the line of
// the block there.
import { check, toHtml, version } from "./textweave/index.js";

const editor = document.getElementById("editor");
// The options' check boxes, each with its option's name (data-option) and
// its key in the address (data-address).
const optionBoxes = [...document.querySelectorAll("input[data-option]")];
const result = document.getElementById("result");
const source = document.getElementById("source");
const status = document.getElementById("status");
// The copy of the editor's text behind it, which holds the marks, and the
// list of the diagnostics under it.
const marks = document.getElementById("marks");
const marksText = marks.firstElementChild;
const list = document.getElementById("diagnostics");
const encoder = new TextEncoder();

// The index in text of the start of each line.
function lineStarts(text) {
    const starts = [0];
    for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1))
        starts.push(at + 1);
    return starts;
}

// The end of what a mark at the place at underlines: the rest of its word,
// else the one character there; at the end of a line or of the text, none.
function markedEnd(text, at) {
    let end = at;
    while (end < text.length && !/\s/.test(text[end]))
        end++;
    if (end === at && at < text.length && text[at] !== "\n")
        end++;
    return end;
}

// The copy of the editor's text behind it, with a mark at each place of
// found, one for places that overlap (which are on one line). Each
// diagnostic gets the index of its place in the text (at) and of its mark.
function showMarks(text, found, starts) {
    const ranges = [];
    for (const d of found) {
        d.at = starts[d.line - 1] + d.columnUtf16 - 1;
        const end = markedEnd(text, d.at);
        const last = ranges.at(-1);
        if (last && d.at <= last.end) {
            last.end = Math.max(last.end, end);
        } else {
            ranges.push({ start: d.at, end });
        }
        d.mark = ranges.length - 1;
    }
    const parts = [];
    let at = 0;
    for (const range of ranges) {
        parts.push(document.createTextNode(text.slice(at, range.start)));
        const mark = document.createElement("mark");
        // A place at the end of a line is marked by a space after it.
        mark.textContent = range.end > range.start ? text.slice(range.start, range.end) : " ";
        parts.push(mark);
        at = range.end;
    }
    parts.push(document.createTextNode(text.slice(at)));
    marksText.replaceChildren(...parts);
    followScroll();
}

// The list under the editor: an entry for each diagnostic, its place as
// line:column in the editor's units, which puts the editor's cursor there.
function showList(found) {
    list.replaceChildren(...found.map((d) => {
        const item = document.createElement("li");
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.at = String(d.at);
        button.dataset.mark = String(d.mark);
        const place = document.createElement("span");
        place.className = "place";
        place.textContent = `${d.line}:${d.columnUtf16}`;
        const code = document.createElement("span");
        code.className = "code";
        code.textContent = `[${d.code}]`;
        button.append(place, d.message, code);
        item.append(button);
        return item;
    }));
}

// The copy behind the editor where the editor has scrolled its text.
function followScroll() {
    marksText.style.transform = `translate(${-editor.scrollLeft}px, ${-editor.scrollTop}px)`;
}

// A click on an entry of the list: the editor's cursor at its place, and
// its mark in the editor's view, a few lines from the top and a third of
// the width from the left where it was out of it.
function followEntry(event) {
    const button = event.target.closest("button[data-at]");
    if (!button)
        return;
    const at = Number(button.dataset.at);
    editor.focus();
    editor.setSelectionRange(at, at);
    const mark = marksText.querySelectorAll("mark")[Number(button.dataset.mark)];
    const box = mark.getBoundingClientRect();
    const origin = marksText.getBoundingClientRect();
    const top = box.top - origin.top;
    const left = box.left - origin.left;
    const lineHeight = parseFloat(getComputedStyle(editor).lineHeight);
    if (top < editor.scrollTop || top + box.height > editor.scrollTop + editor.clientHeight)
        scrollTo(editor, Math.max(0, top - 3 * lineHeight));
    if (left < editor.scrollLeft || left + Math.min(box.width, editor.clientWidth / 2) > editor.scrollLeft + editor.clientWidth)
        editor.scrollLeft = Math.max(0, left - editor.clientWidth / 3);
    followScroll();
}

function render() {
    const options = Object.fromEntries(optionBoxes.map((box) => [box.dataset.option, box.checked]));
    try {
        const html = toHtml(editor.value, options);
        result.innerHTML = options.sourceLines ? html : toHtml(editor.value, { ...options, sourceLines: true });
        source.textContent = html;
        const found = check(editor.value, options);
        const starts = lineStarts(editor.value);
        showMarks(editor.value, found, starts);
        showList(found);
        status.className = "";
        status.textContent = `textweave ${version}: ${encoder.encode(editor.value).length} bytes of text, ` +
                             `${encoder.encode(html).length} of HTML, ` +
                             `${found.length} near ${found.length === 1 ? "miss" : "misses"}`;
    } catch (error) {
        status.className = "error";
        status.textContent = error.message;
    }
}

function saveInAddress() {
    const fragment = new URLSearchParams({ text: editor.value });
    for (const box of optionBoxes) {
        if (box.checked)
            fragment.set(box.dataset.address, "");
    }
    history.replaceState(null, "", "#" + fragment.toString().replace(/=(&|$)/g, "$1"));
}

// The line of the editor, from 1, where its caret stands.
function caretLine() {
    let line = 1;
    const text = editor.value;
    for (let at = text.indexOf("\n"); at >= 0 && at < editor.selectionStart; at = text.indexOf("\n", at + 1))
        line++;
    return line;
}

// The block of the result that a line of the text made: of those that start
// at it or before, the last that does, the innermost of those that start
// on one line; null before the first.
function blockAt(line) {
    let found = null;
    let start = 0;
    for (const block of result.querySelectorAll("[data-line]")) {
        const n = Number(block.dataset.line);
        if (n <= line && n >= start) {
            found = block;
            start = n;
        }
    }
    return found;
}

// For each pane that this page scrolled and that has not told it since,
// where it put it. A browser tells the scrolls of a frame in one event, so
// a count of events would go wrong: the event is the page's own when the
// pane stands where the page put it, else the reader's.
const ours = new Map();

function scrollTo(element, top) {
    const before = element.scrollTop;
    element.scrollTop = top;
    if (element.scrollTop !== before)
        ours.set(element, element.scrollTop);
}

// Whether a scroll event of element is the page's own, not the reader's.
function ourScroll(element) {
    if (!ours.has(element))
        return false;
    const placed = ours.get(element);
    ours.delete(element);
    return element.scrollTop === placed;
}

// The line of the caret that the result last followed.
let followedLine = 0;

// The result at the block of the editor's line, marked as the current one.
function followEditor() {
    followedLine = caretLine();
    const block = blockAt(followedLine);
    for (const old of result.querySelectorAll(".current"))
        old.classList.remove("current");
    if (!block)
        return;
    block.classList.add("current");
    const top = block.getBoundingClientRect().top - result.getBoundingClientRect().top + result.scrollTop;
    const bottom = top + block.getBoundingClientRect().height;
    if (top < result.scrollTop || bottom > result.scrollTop + result.clientHeight)
        scrollTo(result, Math.max(0, top - result.clientHeight / 4));
}

// The editor with line at its top.
function showLine(line) {
    const style = getComputedStyle(editor);
    const height = parseFloat(style.lineHeight);
    scrollTo(editor, Math.max(0, (line - 1) * height));
}

// A click on the result: the caret to the line of its block, which the
// editor shows at its top.
function followClick(event) {
    const block = event.target.closest("[data-line]");
    if (!block || !result.contains(block))
        return;
    const line = Number(block.dataset.line);
    const text = editor.value;
    let at = 0;
    for (let n = 1; n < line && at >= 0; n++)
        at = text.indexOf("\n", at) + 1;
    editor.setSelectionRange(at, at);
    showLine(line);
    followEditor();
}

// The reader scrolled the result: the editor to the line of the first block
// at its top.
function followResult() {
    if (ourScroll(result))
        return;
    const top = result.getBoundingClientRect().top;
    let line = 0;
    for (const block of result.querySelectorAll("[data-line]")) {
        const box = block.getBoundingClientRect();
        if (box.bottom > top) {
            line = Number(block.dataset.line);
            break;
        }
    }
    if (line)
        showLine(line);
}

function changed() {
    render();
    saveInAddress();
    followEditor();
}

// The text and options of the address, or the sample document.
async function load() {
    const fragment = new URLSearchParams(location.hash.slice(1));
    if (fragment.has("text")) {
        editor.value = fragment.get("text");
        for (const box of optionBoxes)
            box.checked = fragment.has(box.dataset.address);
    } else {
        const response = await fetch("sample.txt");
        editor.value = response.ok ? await response.text() : "";
        for (const box of optionBoxes)
            box.checked = false;
    }
    render();
}

editor.addEventListener("input", changed);
for (const event of ["keyup", "click", "focus"])
    editor.addEventListener(event, followEditor);
// The caret moved by other means than keys and clicks (which the events
// above follow): the result follows it to another line. (A change of the
// selection is told after the keys that made it, and after what the
// reader may have done since, such as scrolling the result away.)
document.addEventListener("selectionchange", () => {
    if (document.activeElement === editor && caretLine() !== followedLine)
        followEditor();
});
editor.addEventListener("scroll", () => {
    followScroll();
    ourScroll(editor);
});
result.addEventListener("click", followClick);
list.addEventListener("click", followEntry);
result.addEventListener("scroll", followResult);
for (const box of optionBoxes)
    box.addEventListener("change", changed);
window.addEventListener("hashchange", load);
await load();
document.body.dataset.ready = "true";
