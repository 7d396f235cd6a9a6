// SPDX-License-Identifier: MIT
// The playground: the editor's text converted as it is typed, shown as a
// browser shows the fragment and as its HTML; the text and the options kept
// in the page's address after "#", as text=...&columns&safe.
import { toHtml, version } from "./textweave/index.js";

const editor = document.getElementById("editor");
const characterColumns = document.getElementById("character-columns");
const safeLinks = document.getElementById("safe-links");
const result = document.getElementById("result");
const source = document.getElementById("source");
const status = document.getElementById("status");
const encoder = new TextEncoder();

function render() {
    const options = { characterColumns: characterColumns.checked, safeLinks: safeLinks.checked };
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
    if (characterColumns.checked)
        fragment.set("columns", "");
    if (safeLinks.checked)
        fragment.set("safe", "");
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
        characterColumns.checked = fragment.has("columns");
        safeLinks.checked = fragment.has("safe");
    } else {
        const response = await fetch("sample.txt");
        editor.value = response.ok ? await response.text() : "";
        characterColumns.checked = safeLinks.checked = false;
    }
    render();
}

editor.addEventListener("input", changed);
characterColumns.addEventListener("change", changed);
safeLinks.addEventListener("change", changed);
window.addEventListener("hashchange", load);
await load();
document.body.dataset.ready = "true";
