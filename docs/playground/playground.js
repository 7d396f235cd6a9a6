// SPDX-License-Identifier: MIT
// The playground: the editor's text converted as it is typed, shown as a
// browser shows the fragment and as its HTML; the text and the options kept
// in the page's address after "#", as text=...&columns&safe. The result is
// converted with source lines, whatever the options, and the two panes
// follow each other by them: the result keeps the block of the editor's
// line in view, and a click on the result, or scrolling it, brings the
// editor to the line of the block there.
import { toHtml, version } from "./textweave/index.js";

const editor = document.getElementById("editor");
// The options' check boxes, each with its option's name (data-option) and
// its key in the address (data-address).
const optionBoxes = [...document.querySelectorAll("input[data-option]")];
const result = document.getElementById("result");
const source = document.getElementById("source");
const status = document.getElementById("status");
const encoder = new TextEncoder();

function render() {
    const options = Object.fromEntries(optionBoxes.map((box) => [box.dataset.option, box.checked]));
    try {
        const html = toHtml(editor.value, options);
        result.innerHTML = options.sourceLines ? html : toHtml(editor.value, { ...options, sourceLines: true });
        source.textContent = html;
        status.className = "";
        status.textContent = `textweave ${version}: ${encoder.encode(editor.value).length} bytes of text, ` +
                             `${encoder.encode(html).length} of HTML`;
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
editor.addEventListener("scroll", () => ourScroll(editor));
result.addEventListener("click", followClick);
result.addEventListener("scroll", followResult);
for (const box of optionBoxes)
    box.addEventListener("change", changed);
window.addEventListener("hashchange", load);
await load();
document.body.dataset.ready = "true";
