#!/usr/bin/env python3
"""Drives the upload page in headless Chromium over the DevTools protocol.

Chromium is the system's own binary, spoken to over --remote-debugging-pipe
(fd 3 carries our commands, fd 4 its answers, NUL-separated JSON), so no
browser or library is downloaded. Steps: open the page, wait for the list,
upload a file through the form, wait until it is listed, delete one entry
through its button, take a screenshot; optionally upload a file the server
refuses and delete a name that is gone, reading the message the page shows.
Prints one JSON object with what the page showed; the calling test judges it.
"""

import argparse
import base64
import json
import os
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, binary, profile, width, height, resolver_rules=None):
        to_chrome_r, to_chrome_w = os.pipe()
        from_chrome_r, from_chrome_w = os.pipe()

        args = [
            binary, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--metrics-recording-only",
            "--remote-debugging-pipe", "--user-data-dir=" + profile,
            "--window-size=%d,%d" % (width, height), "--hide-scrollbars",
        ]
        if resolver_rules:
            args.append("--host-resolver-rules=" + resolver_rules)
        args.append("about:blank")
        # The browser expects its pipe ends as descriptors 3 and 4; the shell
        # puts them there whatever numbers they have here.
        shell = 'exec "$0" "$@" 3<&%d 4>&%d' % (to_chrome_r, from_chrome_w)
        self.proc = subprocess.Popen(["/bin/sh", "-c", shell] + args, pass_fds=(to_chrome_r, from_chrome_w),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.out = os.fdopen(to_chrome_w, "wb", buffering=0)
        self.inp = os.fdopen(from_chrome_r, "rb", buffering=0)
        self.buf = b""
        self.next_id = 0
        self.session = None

    def _read_message(self):
        while b"\0" not in self.buf:
            chunk = self.inp.read(65536)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buf += chunk
        raw, self.buf = self.buf.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=True):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        self.out.write(json.dumps(msg).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def attach_page(self):
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]

    def eval(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, limit):
        end = time.time() + limit
        while time.time() < end:
            if self.eval(expression):
                return True
            time.sleep(0.05)
        return False

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


LISTED_NAMES = "Array.from(document.querySelectorAll('#files .name')).map(a => a.title)"


# The page's list request has answered: rows, the empty-list note or a
# message show, or the document is not the upload page at all (a refusal).
LIST_SETTLED = ("!document.getElementById('files') || document.querySelectorAll('#files .name').length > 0"
                " || !document.getElementById('empty').hidden"
                " || document.getElementById('message').textContent !== ''")


def read_list(browser, url, limit, marks):
    """Opens url and reads what its list shows once its request answered."""
    page = {}
    started = time.time()
    browser.call("Page.navigate", {"url": url})
    browser.wait_for("document.readyState === 'complete'", 20)
    marks["loaded"] = round(time.time() - started, 2)
    browser.wait_for(LIST_SETTLED, limit)
    page["listLoaded"] = browser.eval("document.querySelectorAll('#files .name').length > 0")
    page["bodyText"] = browser.eval("document.body ? document.body.innerText : ''")
    marks["listed"] = round(time.time() - started, 2)
    page["before"] = browser.eval(LISTED_NAMES)
    # Names must be text: nothing a name holds may become an element.
    page["injected"] = browser.eval("document.querySelectorAll('#files img, #files script').length")
    page["message"] = browser.eval("(document.getElementById('message') || {}).textContent || ''")
    return page


def upload_file(browser, path):
    doc = browser.call("DOM.getDocument")
    node = browser.call("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": "#newfile"})
    browser.call("DOM.setFileInputFiles", {"files": [path], "nodeId": node["nodeId"]})
    browser.eval("document.getElementById('send').click()")


def wait_for_message(browser, start):
    """The page's message once it begins with start, or what it shows after 20 s."""
    text = "document.getElementById('message').textContent"
    browser.wait_for("%s.startsWith(%s)" % (text, json.dumps(start)), 20)
    return browser.eval(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--url", required=True, action="append",
                        help="the page; with --list-only it may be given again, each read in turn")
    parser.add_argument("--upload")
    parser.add_argument("--delete")
    parser.add_argument("--screenshot")
    parser.add_argument("--refused", help="a file whose upload the server refuses")
    parser.add_argument("--missing", help="a name to delete that is not there")
    parser.add_argument("--resolver-rules", help="Chromium's host resolver rules")
    parser.add_argument("--list-only", action="store_true", help="stop once the list is read")
    parser.add_argument("--list-wait", type=float, default=20, help="seconds to wait for the list's answer")
    parser.add_argument("--width", type=int, default=900)
    parser.add_argument("--height", type=int, default=1000)
    args = parser.parse_args()

    result = {}
    started = time.time()
    marks = result.setdefault("seconds", {})
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(args.chromium, profile, args.width, args.height, args.resolver_rules)
        try:
            browser.attach_page()
            marks["browser"] = round(time.time() - started, 2)
            browser.call("Page.enable")
            browser.call("Runtime.enable")
            if args.list_only:
                result["pages"] = [read_list(browser, url, args.list_wait, marks.setdefault(url, {}))
                                   for url in args.url]
                raise StopIteration
            result.update(read_list(browser, args.url[0], args.list_wait, marks))

            upload_file(browser, args.upload)
            uploaded = os.path.basename(args.upload)
            result["uploadListed"] = browser.wait_for(
                "%s.includes(%s)" % (LISTED_NAMES, json.dumps(uploaded)), 30)
            marks["uploaded"] = round(time.time() - started, 2)
            result["progressText"] = browser.eval("document.getElementById('progress-value').textContent")
            result["message"] = browser.eval("document.getElementById('message').textContent")

            browser.eval("window.confirm = () => true")
            browser.eval("Array.from(document.querySelectorAll('#files .file'))"
                         ".find(r => r.querySelector('.name').title === %s).querySelector('.delete').click()"
                         % json.dumps(args.delete))
            result["deleteGone"] = browser.wait_for(
                "!%s.includes(%s)" % (LISTED_NAMES, json.dumps(args.delete)), 20)
            result["after"] = browser.eval(LISTED_NAMES)
            marks["deleted"] = round(time.time() - started, 2)

            shot = browser.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False})
            with open(args.screenshot, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            result["screenshot"] = args.screenshot
            # The same page at a phone's width.
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
            shot = browser.call("Page.captureScreenshot", {"format": "png"})
            phone = args.screenshot.replace(".png", "_phone.png")
            with open(phone, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            result["phoneScreenshot"] = phone

            if args.refused:
                upload_file(browser, args.refused)
                result["refusedMessage"] = wait_for_message(browser, "Could not upload")
            if args.missing:
                browser.eval("remove({name: %s, href: '/files/' + encodeURIComponent(%s)}, false)"
                             % (json.dumps(args.missing), json.dumps(args.missing)))
                result["missingMessage"] = wait_for_message(browser, "Could not delete")
            result["messageIsError"] = browser.eval("document.getElementById('message').classList.contains('error')")
        except StopIteration:
            pass
        except Exception as e:  # reported to the test, which fails on it
            result["error"] = str(e)
        finally:
            browser.close()
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
