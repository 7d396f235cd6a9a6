// SPDX-License-Identifier: MIT
// The playground: the editor's text converted as it is typed, shown as a
// browser shows the fragment and as its HTML; the text and the options kept
// in the page's address after "#", as text=...&columns&safe.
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
        result.innerHTML = html;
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

function changed() {
    render();
    saveInAddress();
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
for (const box of optionBoxes)
    box.addEventListener("change", changed);
window.addEventListener("hashchange", load);
await load();
document.body.dataset.ready = "true";
