// SPDX-License-Identifier: MIT
// The playground as a person uses it, in headless chromium (browser.sh sets
// it up): the sample document on arrival; a heading, a list, an indented
// quote and a table typed into the editor key by key, which the result
// shows as those elements and the HTML pane as the native program's bytes;
// the address that keeps the text and the options; headings in the result
// shown as the fragment's, free of the page's own heading style; an editor
// that does not wrap long lines; the result that keeps at the block of the
// editor's line, and a click on the result or its scrolling that bring the
// editor to the line of the block there; near misses typed, marked under
// their text in the editor and listed, an entry of the list moving the
// cursor to its place; a screenshot.
//
//   node browser.mjs URL CHROMIUM PLAYWRIGHT_SCRATCH PROGRAM SCREENSHOT
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

const [url, chromiumPath, scratch, program, screenshot] = process.argv.slice(2);
const { chromium } = createRequire(path.join(scratch, "package.json"))("playwright-core");
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

const typed = [
    "Shopping",
    "========",
    "",
    "For the weekend, *** fresh *** things:",
    "",
    "- apples",
    "",
    "- pears",
    "",
    "And a word from the cook:",
    "",
    "    Buy what is fresh.",
    "",
    "Item      Price",
    "--------  -----",
    "tea       2.50",
    "",
    "milk      1.20",
    "",
].join("\n");

function nativeHtml(text) {
    const run = spawnSync(program, { input: text, encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout;
}

let browser;
let page;
const problems = [];

// Chromium without what reaches outside: no background connections,
// updates or sync. (Playwright starts it without its sandbox itself.)
before(async () => {
    browser = await chromium.launch({
        executablePath: chromiumPath,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
    page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
        if (message.type() === "error" || message.type() === "warning")
            problems.push(`console ${message.type()}: ${message.text()}`);
    });
    await page.goto(url);
    await page.waitForSelector("body[data-ready=true]");
});

after(async () => {
    await browser?.close();
});

test("the page opens with the sample document, converted", async () => {
    const sample = readFileSync(path.join(root, "examples/sample.txt"), "utf8");
    assert.equal(await page.inputValue("#editor"), sample);
    assert.equal(await page.textContent("#source"), nativeHtml(sample));
    assert.equal(await page.locator("#result h1").textContent(), "A short guide to textweave");
});

test("typing a heading, a list, an indented quote and a table shows them", async () => {
    await page.click("#editor");
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Delete");
    assert.equal(await page.textContent("#source"), "");
    await page.keyboard.type(typed);
    assert.equal(await page.inputValue("#editor"), typed);

    const result = page.locator("#result");
    assert.equal(await result.locator("h1").textContent(), "Shopping");
    assert.equal(await result.locator("strong").textContent(), " fresh ");
    assert.deepEqual((await result.locator("ul > li").allTextContents()).map((s) => s.trim()), ["apples", "pears"]);
    assert.equal((await result.locator("blockquote").textContent()).trim(), "Buy what is fresh.");
    const cells = async (selector) => (await result.locator(selector).allTextContents()).map((s) => s.trim());
    assert.deepEqual(await cells("table tr:first-child > th"), ["Item", "Price"]);
    assert.deepEqual(await cells("table tr:nth-child(2) > td"), ["tea", "2.50"]);
    assert.deepEqual(await cells("table tr:nth-child(3) > td"), ["milk", "1.20"]);
    assert.equal(await result.locator("table tr").count(), 3);

    assert.equal(await page.textContent("#source"), nativeHtml(typed));
    await page.screenshot({ path: screenshot });
});

test("the address keeps the text and the options", async () => {
    await page.check("#safe-links");
    const address = page.url();
    assert.match(address, /#text=Shopping%0A.*&safe$/);
    const second = await browser.newPage();
    await second.goto(address);
    await second.waitForSelector("body[data-ready=true]");
    assert.equal(await second.inputValue("#editor"), typed);
    assert.equal(await second.isChecked("#safe-links"), true);
    assert.equal(await second.isChecked("#character-columns"), false);
    assert.equal(await second.textContent("#source"), nativeHtml(typed));
    await second.close();
});

test("the result's headings are the fragment's, not in the style of the page's own", async () => {
    const text = "Goods\n=====\n\nPrices\n------\n\nTea\n~~~\n\nSold by weight.\n";
    await page.fill("#editor", text);
    assert.equal(await page.textContent("#source"), nativeHtml(text));
    const style = (locator) => locator.evaluate((element) => {
        const { textTransform, letterSpacing } = getComputedStyle(element);
        return { textTransform, letterSpacing };
    });
    for (const [tag, title] of [["h1", "Goods"], ["h2", "Prices"], ["h3", "Tea"]]) {
        const heading = page.locator(`#result > ${tag}`);
        assert.equal(await heading.innerText(), title, tag);  // as it is shown
        assert.deepEqual(await style(heading), { textTransform: "none", letterSpacing: "normal" }, tag);
    }
    // The page's own titles beside it, which are upper case.
    const title = page.locator(".output > h2", { hasText: "Result" });
    assert.equal(await title.innerText(), "RESULT");
    assert.equal((await style(title)).textTransform, "uppercase");
});

test("the editor does not wrap a long line", async () => {
    const long = "a line longer than the editor is wide,".repeat(20);
    await page.fill("#editor", `${long}\n${"=".repeat(long.length)}\n`);
    assert.equal(await page.getAttribute("#editor", "wrap"), "off");
    const editor = await page.locator("#editor").evaluate((element) => ({
        scrollWidth: element.scrollWidth, clientWidth: element.clientWidth,
        whiteSpace: getComputedStyle(element).whiteSpace,
    }));
    assert.ok(editor.scrollWidth > 2 * editor.clientWidth, JSON.stringify(editor));
    assert.equal(editor.whiteSpace, "pre");
    assert.equal(await page.locator("#result > h1").innerText(), long);
});

// Two hundred paragraphs, paragraph N on line 2N - 1.
const paragraphs = Array.from({ length: 200 }, (_, i) => `Paragraph ${i + 1}.`).join("\n\n") + "\n";

// Whether the element is wholly inside the pane, as the page shows it.
function insidePane(selector, pane) {
    return page.evaluate(([selector, pane]) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        const frame = document.querySelector(pane).getBoundingClientRect();
        return box.top >= frame.top && box.bottom <= frame.bottom;
    }, [selector, pane]);
}

// The line of the editor's caret, and the first line that it shows.
function editorLines() {
    return page.evaluate(() => {
        const editor = document.getElementById("editor");
        const height = parseFloat(getComputedStyle(editor).lineHeight);
        return {
            caret: editor.value.slice(0, editor.selectionStart).split("\n").length,
            top: Math.round(editor.scrollTop / height) + 1,
            last: Math.round((editor.scrollHeight - editor.clientHeight) / height) + 1,
        };
    });
}

test("the result keeps the block of the editor's line in view", async () => {
    await page.fill("#editor", paragraphs);
    await page.click("#editor");
    await page.keyboard.press("Control+Home");
    for (let i = 0; i < 2 * 120; i++)
        await page.keyboard.press("ArrowDown");
    assert.equal((await editorLines()).caret, 241);
    const block = '#result p[data-line="241"]';
    await page.waitForSelector(`${block}.current`);
    assert.equal(await page.locator("#result .current").count(), 1);
    assert.ok(await insidePane(block, "#result"), "paragraph 121 is in the result's view");
    assert.ok(!(await insidePane('#result p[data-line="1"]', "#result")), "the result has left its top");

    await page.keyboard.press("Control+End");
    await page.waitForSelector('#result p[data-line="399"].current');
    assert.ok(await insidePane('#result p[data-line="399"]', "#result"));
    // The HTML pane shows the options as they are set: no source lines.
    assert.equal(await page.textContent("#source"), nativeHtml(paragraphs));
});

test("a click on the result brings the editor to its block's line", async () => {
    await page.fill("#editor", paragraphs);
    await page.click("#editor");
    await page.keyboard.press("Control+Home");
    const block = page.locator('#result p[data-line="301"]');
    await block.scrollIntoViewIfNeeded();
    await block.click();
    const lines = await editorLines();
    assert.equal(lines.caret, 301);
    assert.equal(lines.top, Math.min(301, lines.last), JSON.stringify(lines));
    assert.equal(await page.locator('#result p[data-line="301"].current').count(), 1);
});

test("scrolling the result scrolls the editor to the line at its top", async () => {
    await page.fill("#editor", paragraphs);
    await page.click("#editor");
    await page.keyboard.press("Control+Home");
    await page.waitForFunction(() => document.getElementById("result").scrollTop === 0);
    const box = await page.locator("#result").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 1500);
    // The result may still be scrolling when the editor first follows it:
    // wait until the editor's top line is that of the first block in view
    // of the result, both read at once.
    await page.waitForFunction(() => {
        const editor = document.getElementById("editor");
        const result = document.getElementById("result");
        const top = result.getBoundingClientRect().top;
        const block = [...result.querySelectorAll("[data-line]")].find((b) => b.getBoundingClientRect().bottom > top);
        const line = Number(block.dataset.line);
        return line > 1 && Math.round(editor.scrollTop / parseFloat(getComputedStyle(editor).lineHeight)) + 1 === line;
    });
});

test("the reader's scroll of the result is followed after the page scrolled it twice at once", async () => {
    await page.fill("#editor", paragraphs);
    await page.click("#editor");
    // The caret moved twice in one task, each time to a block out of the
    // result's view: the result scrolls twice, and the browser tells both
    // in one scroll event, which is not the reader's next one.
    await page.evaluate(() => {
        const editor = document.getElementById("editor");
        const middle = editor.value.indexOf("Paragraph 100.");
        editor.setSelectionRange(middle, middle);
        editor.dispatchEvent(new KeyboardEvent("keyup"));
        editor.setSelectionRange(0, 0);
        editor.dispatchEvent(new KeyboardEvent("keyup"));
    });
    await page.waitForFunction(() => document.getElementById("result").scrollTop === 0);
    const box = await page.locator("#result").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 1500);
    await page.waitForFunction(() => {
        const editor = document.getElementById("editor");
        const result = document.getElementById("result");
        const top = result.getBoundingClientRect().top;
        const block = [...result.querySelectorAll("[data-line]")].find((b) => b.getBoundingClientRect().bottom > top);
        const line = Number(block.dataset.line);
        return line > 1 && Math.round(editor.scrollTop / parseFloat(getComputedStyle(editor).lineHeight)) + 1 === line;
    });
});

// Where the mark is against where the editor draws the text at the place
// (line and column from 1, in units), in the editor's own lines and
// characters of its monospaced font: the two must agree.
async function markPlace(index) {
    return page.evaluate((index) => {
        const editor = document.getElementById("editor");
        const mark = document.querySelectorAll("#marks mark")[index].getBoundingClientRect();
        const style = getComputedStyle(editor);
        const box = editor.getBoundingClientRect();
        const context = document.createElement("canvas").getContext("2d");
        context.font = style.font;
        const width = context.measureText("0123456789").width / 10;
        const top = box.top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop) - editor.scrollTop;
        const left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft) - editor.scrollLeft;
        return {
            line: (mark.top - top) / parseFloat(style.lineHeight) + 1,
            column: (mark.left - left) / width + 1,
            characters: mark.width / width,
            decoration: getComputedStyle(document.querySelectorAll("#marks mark")[index]).textDecorationStyle,
        };
    }, index);
}

test("near misses are marked in the editor and listed, and an entry moves the cursor to its place", async () => {
    await page.click("#editor");
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Delete");
    assert.equal(await page.locator("#diagnostics li").count(), 0);
    const lines = ["Intro, with **bold** words.", "", "Title", "====", "", "-item", ""];
    await page.keyboard.type(lines.join("\n"));
    const text = lines.join("\n");
    assert.equal(await page.inputValue("#editor"), text);

    // The marks, each under its text, wavy.
    assert.deepEqual(await page.locator("#marks mark").allTextContents(), ["**bold**", "====", "-item"]);
    const near = (got, want) => Math.abs(got - want) < 0.15;
    for (const [index, line, column, characters] of [[0, 1, 13, 8], [1, 4, 1, 4], [2, 6, 1, 5]]) {
        const place = await markPlace(index);
        assert.ok(near(place.line, line) && near(place.column, column) && near(place.characters, characters),
                  `mark ${index}: ${JSON.stringify(place)}, not at ${line}:${column}`);
        assert.equal(place.decoration, "wavy");
    }

    // The list, in the order of the places.
    const entries = page.locator("#diagnostics button");
    assert.deepEqual(await page.locator("#diagnostics .place").allTextContents(), ["1:13", "4:1", "6:1"]);
    assert.match(await entries.nth(1).textContent(), /^4:1the underline is 4 long .* heading\[underline-length\]$/);
    assert.match(await page.textContent("#status"), /3 near misses$/);

    // A click on an entry puts the cursor at its place.
    await page.keyboard.press("Control+Home");
    await entries.nth(1).click();
    const cursor = await page.evaluate(() => {
        const editor = document.getElementById("editor");
        return { focused: document.activeElement === editor, start: editor.selectionStart, end: editor.selectionEnd };
    });
    assert.deepEqual(cursor, { focused: true, start: text.indexOf("===="), end: text.indexOf("====") });
    await page.screenshot({ path: screenshot.replace(/\.png$/, "-near-misses.png") });

    // Typing the fix there takes its mark and entry away.
    await page.keyboard.type("=");
    assert.deepEqual(await page.locator("#marks mark").allTextContents(), ["**bold**", "-item"]);
    assert.deepEqual(await page.locator("#diagnostics .place").allTextContents(), ["1:13", "6:1"]);
});

test("the marks scroll with the editor, and an entry brings its place into view", async () => {
    const filler = Array.from({ length: 200 }, (_, i) => `Line ${i} of the text.`).join("\n\n");
    const text = `${"x".repeat(300)} -item\n\n${filler}\n\n😀 é **bold**\n`;
    await page.fill("#editor", text);
    const entries = page.locator("#diagnostics button");
    assert.deepEqual(await page.locator("#diagnostics .place").allTextContents(), ["403:6"]);
    // The editor at the right of its long first line, far from the place.
    await page.evaluate(() => { document.getElementById("editor").scrollLeft = 2000; });
    await entries.first().click();
    const at = text.indexOf("**bold**");
    assert.equal(await page.evaluate(() => document.getElementById("editor").selectionStart), at);
    assert.ok(await page.evaluate(() => document.getElementById("editor").scrollTop) > 0);
    const place = await markPlace(0);
    assert.ok(Math.abs(place.line - 403) < 0.15, JSON.stringify(place));
    // 😀 is two units and one character on the screen, two columns wide in
    // this font or not: the mark starts after the characters before it, as
    // the editor's font draws them.
    const offset = await page.evaluate(() => {
        const editor = document.getElementById("editor");
        const style = getComputedStyle(editor);
        const context = document.createElement("canvas").getContext("2d");
        context.font = style.font;
        const left = editor.getBoundingClientRect().left + parseFloat(style.borderLeftWidth) +
                     parseFloat(style.paddingLeft) - editor.scrollLeft;
        return { got: document.querySelector("#marks mark").getBoundingClientRect().left - left,
                 want: context.measureText("😀 é ").width };
    });
    assert.ok(Math.abs(offset.got - offset.want) < 1, JSON.stringify(offset));
    const shown = await page.evaluate(() => {
        const mark = document.querySelector("#marks mark").getBoundingClientRect();
        const box = document.getElementById("editor").getBoundingClientRect();
        return mark.top >= box.top && mark.bottom <= box.bottom && mark.left >= box.left && mark.right <= box.right;
    });
    assert.equal(shown, true, "the place is in view");
});

test("nothing went wrong in the page", () => {
    assert.deepEqual(problems, []);
});
