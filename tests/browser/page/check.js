// Checks each resource once the page and its frame have loaded, and writes one line per
// resource into #results: "NAME ok" or "NAME failed: WHY", then "finished".
"use strict";

const results = document.getElementById("results");

function report(line) {
    results.textContent += line + "\n";
}

// `test` returns "" when the resource works, or what went wrong.
async function check(name, test) {
    let failure;
    try {
        failure = await test();
    } catch (error) {
        failure = String(error);
    }
    report(failure ? `${name} failed: ${failure}` : `${name} ok`);
}

function imageWidth(id) {
    const image = document.getElementById(id);
    return image.complete ? image.naturalWidth : -1;
}

async function textOf(url) {
    const response = await fetch(url);
    return response.ok ? response.text() : `status ${response.status}`;
}

window.addEventListener("load", async () => {
    await check("css", () => {
        const width = getComputedStyle(document.getElementById("css-probe")).width;
        return width === "7px" ? "" : `width ${width}`;
    });
    await check("classic-script", () => (window.classicScriptRan ? "" : "did not run"));
    await check("module-script", () => (window.moduleAnswer === 42 ? "" : "did not run"));
    await check("wasm", async () => {
        // instantiateStreaming takes the module only with the type application/wasm.
        const { instance } = await WebAssembly.instantiateStreaming(fetch("add.wasm"));
        const sum = instance.exports.add(2, 3);
        return sum === 5 ? "" : `add(2, 3) gave ${sum}`;
    });
    await check("png", () => (imageWidth("png") === 3 ? "" : "did not decode"));
    await check("svg", () => (imageWidth("svg") === 12 ? "" : "did not decode"));
    await check("name-with-spaces", async () => {
        const text = await textOf("name with spaces.txt");
        return text === "spaces are fine\n" ? "" : `got ${JSON.stringify(text)}`;
    });
    await check("utf8-name", async () => {
        const text = await textOf("caf\u00e9.txt");
        return text === "caf\u00e9 au lait\n" ? "" : `got ${JSON.stringify(text)}`;
    });
    await check("sample-site", () => {
        const site = document.getElementById("site").contentDocument;
        if (site.title !== "Orvane is running") return `title ${JSON.stringify(site.title)}`;
        const sheet = site.querySelector("link[rel=stylesheet]").sheet;
        return sheet && sheet.cssRules.length > 0 ? "" : "its style sheet did not load";
    });
    report("finished");
});
