// Loads a page from the file system in the system's headless Chromium and checks that every image on it loaded,
// at twice its size with sharp pixels, and that the marks of the cells after a sheet's last tile lie over that
// sheet, then takes a screenshot of the whole page.
//   node check-page.js PAGE.html IMAGES SCREENSHOT.png
// IMAGES is how many images the page must show. Exit code 0 when all is well; each fault is named otherwise.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const url = require("url");
const puppeteer = require("puppeteer-core");

async function main() {
  const [page, images, screenshot] = process.argv.slice(2);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "chromium-profile-"));
  // The machine has no network: nothing that Chromium would fetch at start, and a profile of its own.
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  // Chromium's sandbox cannot run as root (as CI runs); a user's run keeps it.
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args,
                                           userDataDir: profile, timeout: 60000 });
  const faults = [];
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 1000, height: 1200 });
    tab.on("requestfailed", (request) => faults.push(`${request.url()} did not load`));
    await tab.goto(url.pathToFileURL(path.resolve(page)).href, { waitUntil: "load", timeout: 60000 });
    const found = await tab.evaluate(() => ({
      charset: document.characterSet,
      title: document.title,
      scripts: document.scripts.length,
      images: Array.from(document.images, (image) => ({
        src: image.getAttribute("src"),
        complete: image.complete,
        naturalWidth: image.naturalWidth,
        naturalHeight: image.naturalHeight,
        width: image.width,
        height: image.height,
        rendering: getComputedStyle(image).imageRendering,
      })),
      // The marks of the cells after a sheet's last tile, each with the box of the sheet it is drawn over.
      marks: Array.from(document.querySelectorAll("span.fora"), (mark) => {
        const box = mark.getBoundingClientRect();
        const sheet = mark.parentElement.querySelector("img").getBoundingClientRect();
        return { src: mark.parentElement.querySelector("img").getAttribute("src"),
                 inside: box.width > 0 && box.height > 0 && box.left >= sheet.left && box.top >= sheet.top &&
                         box.right <= sheet.right && box.bottom <= sheet.bottom };
      }),
    }));
    if (found.charset !== "UTF-8") faults.push(`character set ${found.charset}`);
    if (found.title !== "Prévia dos gráficos") faults.push(`title ${found.title}`);
    if (found.scripts !== 0) faults.push(`${found.scripts} scripts`);
    if (found.images.length !== Number(images)) faults.push(`${found.images.length} images, expected ${images}`);
    for (const image of found.images) {
      if (!image.complete || image.naturalWidth === 0) {
        faults.push(`${image.src} did not load`);
      } else if (image.width !== 2 * image.naturalWidth || image.height !== 2 * image.naturalHeight) {
        faults.push(`${image.src} is ${image.width}x${image.height}, its picture ${image.naturalWidth}x${image.naturalHeight}`);
      } else if (image.rendering !== "pixelated") {
        faults.push(`${image.src} is drawn ${image.rendering}`);
      }
    }
    for (const mark of found.marks) {
      if (!mark.inside) faults.push(`a mark of the cells after the last tile of ${mark.src} is not over it`);
    }
    await tab.screenshot({ path: screenshot, fullPage: true });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  for (const fault of faults) console.log(fault);
  process.exit(faults.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(error.stack || String(error));
  process.exit(1);
});
