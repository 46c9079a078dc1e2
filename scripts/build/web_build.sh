#!/usr/bin/env bash
# Builds the page of the browser build into build/web-page: the threaded and
# the one-thread variant (Debian's emscripten), beside the page files, the
# page's music (the same track at a lower bit rate, fetched beside the
# program), its icons (from the title card picture) and its preview picture
# (a frame of the show, rendered by render_frames): scripts/build/page_pictures.sh. The assets and
# render_frames come from the native release build, which it builds first.
# Every file the page loads gets its content hash in the page's list
# (index.html, <script id="build-files">), so browsers may cache them and a
# rebuild never mixes old and new files.
# Link previews want the preview picture's full address: with QS_PAGE_URL set
# to the address the page will have (https://example.org/show/), the page's
# og:image, twitter:image and og:url name it in full; without, they are
# relative to the page.
# Usage: [QS_PAGE_URL=ADDRESS] scripts/build/web_build.sh   (prints the page directory)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/build/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" "${QS_WEB_PACKAGES[@]}" >&2
# Debian's emcc finds Debian's acorn only through NODE_PATH.
acorn=$(dpkg -L node-acorn | grep '/acorn/package.json$' | head -1)
export NODE_PATH=$(dirname "$(dirname "$acorn")")
jobs=$(nproc)

release="$root/build/release"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$release" -j"$jobs" --target generated_assets render_frames >&2
assets="$release/assets/generated"
page="$root/build/web-page"
for threads in ON OFF; do
  dir="$root/build/web-$([ $threads = ON ] && echo mt || echo st)"
  emcmake cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQS_WEB_THREADS=$threads \
    -DQS_PREBUILT_ASSETS="$assets" -DQS_WEB_PAGE_DIR="$page" >/dev/null
  cmake --build "$dir" -j"$jobs" >&2
done

cp "$assets/music-page.mp3" "$page/music.mp3"
# The icons, from the title card, and the preview picture, a frame of the show.
"$root/scripts/build/page_pictures.sh" "$release/render_frames" "$assets/TitleCardPicture.tga" "$page"

# The page's list of files and their content hashes.
python3 - "$page" "${QS_PAGE_URL:-}" <<'PY'
import hashlib, html as markup, json, os, re, sys
page, address = sys.argv[1], sys.argv[2]
names = ["quicksilver-mt.js", "quicksilver-mt.wasm", "quicksilver-mt.worker.js", "quicksilver-st.js",
         "quicksilver-st.wasm", "music.mp3"]
files = {}
for name in names:
    with open(os.path.join(page, name), "rb") as f:
        files[name] = hashlib.sha256(f.read()).hexdigest()[:16]
index = os.path.join(page, "index.html")
html = open(index).read()
html, count = re.subn(r'(<script id="build-files" type="application/json">).*?(</script>)',
                      lambda m: m.group(1) + json.dumps(files, sort_keys=True) + m.group(2), html)
if count != 1:
    sys.exit("web_build.sh: index.html has no build-files list")
if address:
    if not re.fullmatch(r"https?://[^\s\"<>]+/", address):
        sys.exit(f"web_build.sh: QS_PAGE_URL must be an http(s) address ending in /, not {address!r}")
    full = markup.escape(address + "preview.png", quote=True)
    html = html.replace('content="preview.png"', f'content="{full}"')
    html = html.replace('<meta property="og:type" content="website">',
                        '<meta property="og:type" content="website">\n<meta property="og:url" content="'
                        + markup.escape(address, quote=True) + '">')
open(index, "w").write(html)
PY
echo "$page"
