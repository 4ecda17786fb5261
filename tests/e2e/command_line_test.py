"""The command line as a script or a key binding runs it: the built program as a process against the local
test server, its output, its errors and its exit statuses.

    command_line_test.py commands TOVREL CA_CACHE
    command_line_test.py clipboard TOVREL CA_CACHE NOTIFICATION_STANDIN   (Xvfb, a private session bus)
"""

import base64
import json
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from contextlib import ExitStack
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from whole_program_test import (SYSTEM_BUNDLE, THROWAWAY_ROOT, bundle_with_ca, Fatal, TestServer, check, png,  # noqa: E402
                                results, unshare, wait_until, zbar)
from xvfb import Xvfb, clean_environment, temporary_home  # noqa: E402

SHORTEN_FAILED = "缩短失败！原因可能是接口失效"
NOT_A_LINK = "请在网址前添加http://或https://"
SECRET_QUERY = "q0SECRETq0"
SECRET_HEADER = "h0SECRETh0"


class User:
    """A home with a services file, and the program run in it."""

    def __init__(self, binary, home, services=None):
        self.binary, self.home = binary, home
        self.env = clean_environment(home)
        self.env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        if services is not None:
            self.write_services(services)

    def write_services(self, services):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "tovrel")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "services.json"), "w") as out:
            json.dump(services, out)

    def run(self, *args, env=None, prefix=(), timeout=30):
        done = subprocess.run([*prefix, self.binary, *args], env=env or self.env, capture_output=True,
                              timeout=timeout, stdin=subprocess.DEVNULL, cwd=self.home)
        # Everything it prints is UTF-8: a byte that is not fails here.
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def answer(server, key, body, status=200, headers=(), **extra):
    server.command(op="answer", key=key, response={
        "status": status, "reason": "Whatever", "headers": [["Content-Type", "text/plain"], *headers],
        "body": base64.b64encode(body.encode()).decode(), **extra})


def heads(server):
    return [head.split("\r\n") for head in server.requests()]


def request_lines(server):
    return [lines[0] for lines in heads(server)]


def services_file(port):
    return {
        "services": {
            "5": {"name": "sho.rt", "request": f"http://127.0.0.1:{port}/api?key={SECRET_QUERY}&url={{url}}"},
            "6": {"name": "post.example", "method": "POST", "request": f"http://127.0.0.1:{port}/links",
                  "headers": {"X-API-KEY": SECRET_HEADER}, "json": {"target": "{url}"}, "answer": "{json:/link}"},
        },
        "default": "5",
    }


def answer_key(long_address):
    return f"/api?key={SECRET_QUERY}&url=" + quote(long_address, safe="-._~")


def basics(binary):
    print("-- help, version and usage")
    with temporary_home() as home:
        user = User(binary, home)
        status, out, err = user.run("--version")
        check("--version", (status, out) == (0, "tovrel 1.0\n"), (status, out, err))
        status, out, err = user.run("--help")
        check("--help names every command", status == 0 and all(
            f"  {name}" in out for name in ("shorten", "expand", "qr", "services", "history")), (status, out))
        for command in ("shorten", "expand", "qr", "services", "history"):
            status, out, err = user.run(command, "--help")
            check(f"{command} --help", status == 0 and out.startswith(f"用法：tovrel {command}"), (status, out, err))
        # (arguments, what stderr must say): each a usage error, exit 2, nothing on stdout.
        for args, says in [(["frobnicate"], "未知命令 frobnicate"),
                           (["shorten", "-s", "5"], "没有给出要缩短的链接"),
                           (["shorten", "--bogus", "https://a.example/"], "未知选项 --bogus"),
                           (["shorten", "-s"], "选项 -s 需要一个值"),
                           (["shorten", "-s", "99", "https://a.example/"], "没有叫“99”的服务框"),
                           (["expand"], "没有给出链接"),
                           (["qr", "-o", "code.gif", "x"], ".png 或 .svg"),
                           (["qr", "-o", "code.png", "--size", "100", "x"], "175 到 2048"),
                           (["qr", "-o", "code.svg", "--size", "300", "x"], "只用于 PNG"),
                           (["qr", "a", "b"], "需要一个文本"),
                           (["history", "--json", "--csv"], "只能选一个"),
                           (["history", "--limit", "0"], "--limit 应是正整数"),
                           (["history", "--limit", "x"], "--limit 应是正整数"),
                           (["history", "words"], "不需要参数")]:
            status, out, err = user.run(*args)
            check(f"usage error: {' '.join(args)}", status == 2 and out == "" and says in err, (status, out, err))


def services_list(binary, server):
    print("-- services")
    with temporary_home() as home:
        user = User(binary, home, services_file(server.http))
        status, out, err = user.run("services")
        lines = out.splitlines()
        check("21 boxes", status == 0 and len(lines) == 21, (status, out, err))
        check("a built-in box", re.fullmatch(r" 1  wbo\.cc +内置  GET   relay\.qsite\.net", lines[0]), lines[0])
        check("the configured default box",
              re.fullmatch(r" 5  sho\.rt +配置  GET   127\.0\.0\.1  （默认）", lines[4]), lines[4])
        status, out, err = user.run("services", "--json")
        boxes = [json.loads(line) for line in out.splitlines()]
        check("--json: one object a box", status == 0 and [b["box"] for b in boxes] == list(range(1, 22)), out)
        check("--json: a configured POST", boxes[5] == {"box": 6, "name": "post.example", "kind": "configured",
                                                         "method": "POST", "host": "127.0.0.1", "default": False},
              boxes[5])
        check("no key, query or header value shown", SECRET_QUERY not in out + err and SECRET_HEADER not in out + err)


def shorten(binary, server):
    print("-- shorten")
    first, second = "https://www.example.org/文档?q=a&b=短", "http://example.com/2"
    answer(server, answer_key(first), "http://sho.rt/one\n")
    answer(server, answer_key(second), "http://sho.rt/two")
    answer(server, "/links", '{"link": "https://post.example/p"}', headers=[["X-Note", "json"]])
    failing = {
        "https://fails.example/500": ("<html>oops</html>", 500, {}, "服务回答了状态 500"),
        "https://fails.example/text": ("quota exceeded", 200, {}, "服务的回答不是链接"),
        "https://fails.example/escape": ("http://sho.rt/\x1b[2Jx", 200, {}, "服务的回答不是链接"),
        "https://fails.example/cut": ("http://sho.rt/cut-short-in-the-middle", 200, {"dropAfter": 12},
                                      "连接在回答结束前中断"),
    }
    for address, (body, status, extra, _) in failing.items():
        answer(server, answer_key(address), body, status=status, **extra)

    with temporary_home() as home:
        user = User(binary, home, services_file(server.http))
        # (arguments, stdout): every way of choosing the box.
        for args, expected in [(["-s", "5", first, second], "http://sho.rt/one\nhttp://sho.rt/two\n"),
                               ([second, first], "http://sho.rt/two\nhttp://sho.rt/one\n"),
                               (["--service=sho.rt", first], "http://sho.rt/one\n"),
                               (["-s", "post.example", first], "https://post.example/p\n")]:
            status, out, err = user.run("shorten", *args)
            check(f"shorten {' '.join(args[:-1])}", (status, out, err) == (0, expected, ""), (status, out, err))
        check("the configured POST went out with its key", any(
            lines[0] == "POST /links HTTP/1.1" and f"X-API-KEY: {SECRET_HEADER}" in lines for lines in heads(server)))

        status, out, err = user.run("shorten", "--json", "-s", "5", first, "https://fails.example/500")
        objects = [json.loads(line) for line in out.splitlines()]
        check("--json: one object a link", status == 1 and objects == [
            {"long": first, "short": "http://sho.rt/one", "box": 5, "service": "sho.rt", "error": None},
            {"long": "https://fails.example/500", "short": None, "box": 5, "service": "sho.rt",
             "error": f"{SHORTEN_FAILED}（服务回答了状态 500）"}], (status, out, err))

        for address, (_, _, _, reason) in failing.items():
            status, out, err = user.run("shorten", address, second)
            check(f"a failure's text and reason: {address}",
                  status == 1 and out == "http://sho.rt/two\n" and f"{address}：{SHORTEN_FAILED}（{reason}）" in err,
                  (status, out, err))

        server.command(op="clear")
        status, out, err = user.run("shorten", "ftp://files.example/x")
        check("an address that is no link is refused before any request",
              status == 1 and out == "" and NOT_A_LINK in err and server.requests() == [], (status, out, err))

        user.write_services({"services": services_file(server.http)["services"]})
        status, out, err = user.run("shorten", first)
        check("no box chosen and no default: a usage error listing the boxes",
              status == 2 and out == "" and '"default"' in err and "   5  sho.rt\n" in err
              and "  21  wl9.ink\n" in err and server.requests() == [], (status, out, err))


def prompts(binary, server):
    print("-- prompts")
    answer(server, "/ask", "http://sho.rt/asked\n")
    with temporary_home() as home:
        user = User(binary, home, {"services": {"8": {
            "name": "ask.example", "headers": {"X-Key": "{prompt:密钥}"},
            "request": f"http://127.0.0.1:{server.http}/ask?d={{prompt:域名|d.example}}&k={{prompt:密钥}}&u={{url}}"}}})
        # (arguments, the query the service saw): each value where its prompt stands, a default where none given.
        for args, query in [(["--prompt", "密钥=v 1&", "--prompt=域名=s.example"], "d=s.example&k=v%201%26"),
                            (["--prompt", "密钥=k"], "d=d.example&k=k")]:
            server.command(op="clear")
            status, out, err = user.run("shorten", "-s", "8", *args, "http://a.example/")
            lines = heads(server)
            check(f"shorten {' '.join(args)}", (status, out, err) == (0, "http://sho.rt/asked\n", "") and len(lines) == 1
                  and lines[0][0].startswith(f"GET /ask?{query}&u=http%3A%2F%2Fa.example%2F ")
                  and f"X-Key: {args[1][3:]}" in lines[0], (status, out, err, lines))
        server.command(op="clear")
        # (arguments, what stderr must say): a usage error before any request.
        for args, says in [([], "需要提示“密钥”的值：请用 --prompt 密钥=值 给出"),
                           (["--prompt", "密钥=k", "--prompt", "别名=x"], "没有提示“别名”"),
                           (["--prompt", "密钥"], "--prompt 应写成 标题=值"),
                           (["--prompt", "密钥=a\nb"], "不能含有换行"),
                           (["--clipboard"], "--prompt 密钥=值")]:
            status, out, err = user.run("shorten", "-s", "8", *args, *([] if "--clipboard" in args else ["http://a/"]))
            check(f"usage error: {' '.join(args)}", status == 2 and out == "" and says in err, (status, out, err))
        check("no request went out for them", server.requests() == [])


def history(binary, server):
    print("-- history")
    first, second = "https://www.example.com/新闻/视频?id=1", "https://www.example.com/docs"
    answer(server, answer_key(first), "http://sho.rt/one\n")
    answer(server, answer_key(second), "http://sho.rt/two")
    answer(server, answer_key("https://fails.example/"), "quota exceeded")
    with temporary_home() as home:
        user = User(binary, home, services_file(server.http))
        status, out, err = user.run("history")
        check("no history yet: nothing, and no file made", (status, out, err) == (0, "", "") and not os.path.exists(
            os.path.join(home, ".local/share/tovrel")), (status, out, err))
        user.run("shorten", first)
        user.run("shorten", "https://fails.example/", second)
        status, out, err = user.run("history", "--json")
        objects = [json.loads(line) for line in out.splitlines()]
        for entry in objects:
            entry.pop("time", None)
        check("every link the command line made, newest first, no failure", status == 0 and objects == [
            {"box": 5, "service": "sho.rt", "host": "127.0.0.1", "long": second, "short": "http://sho.rt/two",
             "source": "command line"},
            {"box": 5, "service": "sho.rt", "host": "127.0.0.1", "long": first, "short": "http://sho.rt/one",
             "source": "command line"}], (status, out, err))
        # (arguments, the short links listed)
        for args, expected in [((), ["http://sho.rt/two", "http://sho.rt/one"]),
                               (("--search", "视频"), ["http://sho.rt/one"]),
                               (("--search", "EXAMPLE.COM/DOC"), ["http://sho.rt/two"]),
                               (("--search", "sho.rt", "--limit", "1"), ["http://sho.rt/two"]),
                               (("--search", "没有"), [])]:
            status, out, err = user.run("history", *args)
            check(f"history {' '.join(args)}", status == 0 and [line.split("\t")[2] for line in out.splitlines()]
                  == expected and all(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tsho\.rt\t\S+\t\S+", line)
                                      for line in out.splitlines()), (status, out, err))
        done = subprocess.run([binary, "history", "--csv"], env=user.env, capture_output=True, timeout=30)
        text = done.stdout.decode("utf-8")
        check("--csv: the window's export", done.returncode == 0 and text.startswith(
            "\ufeff时间,服务,短链接,长链接,服务框,主机,来源\r\n") and text.count("\r\n") == 3
            and f",http://sho.rt/one,{first},5,127.0.0.1,命令行\r\n" in text, text)

        with open(os.path.join(home, ".config/tovrel/tovrel.conf"), "w") as conf:
            conf.write("[history]\nrecord=false\n")
        status, out, err = user.run("shorten", second)
        status, out, err = user.run("history")
        check("with 记录历史 off nothing new is kept", len(out.splitlines()) == 2, (status, out, err))


def expand(binary, server):
    print("-- expand")
    base = f"http://127.0.0.1:{server.http}"
    answer(server, "/a", "", status=301, headers=[["Location", "/b"], ["Set-Cookie", "session=1; Path=/"]])
    answer(server, "/b", "", status=302, headers=[["Location", f"{base}/c"]])
    answer(server, "/c", "<html>the destination</html>")
    answer(server, "HEAD /h", "", status=405)
    answer(server, "/h", "", status=301, headers=[["Location", f"{base}/c"]])
    with temporary_home() as home:
        user = User(binary, home)
        server.command(op="clear")
        status, out, err = user.run("expand", f"{base}/a")
        check("three hops, each with its status, the final address last",
              (status, out, err) == (0, f"301 {base}/a\n302 {base}/b\n200 {base}/c\n", ""), (status, out, err))
        seen = heads(server)
        check("HEAD at every hop, no cookie sent back",
              [lines[0] for lines in seen] == ["HEAD /a HTTP/1.0", "HEAD /b HTTP/1.0", "HEAD /c HTTP/1.0"]
              and not any(line.lower().startswith("cookie") for lines in seen for line in lines), seen)

        server.command(op="clear")
        status, out, err = user.run("expand", "--json", f"{base}/h", "ftp://x.example/")
        objects = [json.loads(line) for line in out.splitlines()]
        check("a refused HEAD is asked again with GET; --json", status == 1 and objects == [
            {"url": f"{base}/h", "hops": [{"address": f"{base}/h", "status": 301},
                                          {"address": f"{base}/c", "status": 200}],
             "final": f"{base}/c", "error": None},
            {"url": "ftp://x.example/", "hops": [], "final": None, "error": NOT_A_LINK}], (status, out, err))
        check("the GET after the refused HEAD", request_lines(server) == [
            "HEAD /h HTTP/1.0", "GET /h HTTP/1.0", "HEAD /c HTTP/1.0"], request_lines(server))


def expand_downgrade(binary, server):
    print("-- expand: https to http")
    answer(server, "dzw.cc/s", "", status=301, headers=[["Location", "http://dzw.cc/plain"]])
    with temporary_home() as home:
        user = User(binary, home)
        env = dict(user.env, https_proxy=f"http://127.0.0.1:{server.http}", http_proxy=f"http://127.0.0.1:{server.http}")
        # The system's bundle with the test CA added, seen only by the program in a throwaway copy of the system.
        bundle = bundle_with_ca(home, server.ca)
        scratch = tempfile.mkdtemp(prefix="tovrel-root-")
        try:
            server.command(op="clear")
            prefix = unshare("--mount", "--propagation", "unchanged") + [
                THROWAWAY_ROOT, scratch, "sh", "-c", 'cp "$1" "$2" && shift 2 && exec "$@"', "sh", bundle,
                SYSTEM_BUNDLE]
            status, out, err = user.run("expand", "https://dzw.cc/s", env=env, prefix=prefix)
        finally:
            os.rmdir(scratch)
        check("an https hop to http is reported and not followed",
              status == 1 and out == "301 https://dzw.cc/s\n未跟随 http://dzw.cc/plain\n"
              and "从 https 跳转到 http" in err, (status, out, err))
        check("nothing asked over http", not any("/plain" in line for line in request_lines(server)),
              request_lines(server))


def svg_png(svg, path):
    """The SVG's path of unit rectangles drawn 8 pixels a module."""
    side = int(re.search(r'viewBox="0 0 (\d+) \d+"', svg).group(1))
    dark = set()
    for x, y, width in re.findall(r"M(\d+) (\d+)h(\d+)", svg):
        dark.update((int(x) + i, int(y)) for i in range(int(width)))
    with open(path, "wb") as out:
        out.write(png(side * 8, side * 8, lambda px, py: 0 if (px // 8, py // 8) in dark else 255))


def terminal_png(drawing, path):
    """The half blocks as pixels, 8 a module."""
    rows = []
    for line in drawing.splitlines():
        rows.append([c in "█▀" for c in line])
        rows.append([c in "█▄" for c in line])
    with open(path, "wb") as out:
        out.write(png(len(rows[0]) * 8, len(rows) * 8, lambda px, py: 0 if rows[py // 8][px // 8] else 255))


def qr(binary):
    print("-- qr")
    text = "https://例子.cn/短链接?q=二维码"
    with temporary_home() as home:
        user = User(binary, home)
        status, out, err = user.run("qr", "-o", "code.png", text)
        path = os.path.join(home, "code.png")
        check("PNG: the code reads back", status == 0 and zbar(path) == text, (status, err, zbar(path)))
        with open(path, "rb") as picture:
            check("PNG: 512 pixels a side by default", struct.unpack(">II", picture.read(24)[16:24]) == (512, 512))
        status, out, err = user.run("qr", "--size", "300", "-o", "code.png", text)
        with open(path, "rb") as picture:
            check("PNG: --size", struct.unpack(">II", picture.read(24)[16:24]) == (300, 300))
        status, out, err = user.run("qr", "-o", "code.svg", text)
        with open(os.path.join(home, "code.svg")) as drawing:
            svg_png(drawing.read(), path)
        check("SVG: the code reads back", status == 0 and zbar(path) == text, (status, err, zbar(path)))
        status, out, err = user.run("qr", text)
        terminal_png(out, path)
        check("terminal: half blocks that read back", status == 0 and zbar(path) == text, (status, out, err))
        check("terminal: no colours when not on a terminal", "\x1b" not in out)


class SessionBus:
    """A private dbus-daemon session bus."""

    def __init__(self, stack):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, text=True)
        stack.callback(stop, self.process)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise Fatal("no session bus")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def keepers(binary):
    """Processes of the program that keep a clipboard."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                args = cmdline.read().split(b"\0")
        except OSError:
            continue
        if len(args) >= 2 and args[0] == binary.encode() and args[1] == b"--keep-clipboard":
            found.append(int(pid))
    return found


def clipboard(binary, server, standin):
    print("-- shorten --clipboard")
    long_address = "https://www.example.org/from-the-clipboard"
    answer(server, answer_key(long_address), "http://sho.rt/clip\n")
    with temporary_home() as home, ExitStack() as stack:
        x = stack.enter_context(Xvfb())
        bus = SessionBus(stack)
        user = User(binary, home, services_file(server.http))
        user.env.update(DISPLAY=x.display, DBUS_SESSION_BUS_ADDRESS=bus.address)
        stack.callback(lambda: [os.kill(pid, signal.SIGTERM) for pid in keepers(binary)])

        def set_clipboard(text):
            owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=user.env)
            stack.callback(stop, owner)
            owner.stdin.write(text.encode())
            owner.stdin.close()
            wait_until("the clipboard", lambda: read_clipboard() == text)

        def read_clipboard():
            done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=user.env, capture_output=True,
                                  timeout=10)
            return done.stdout.decode("utf-8", "replace")

        set_clipboard(long_address)
        status, out, err = user.run("shorten", "--clipboard")
        check("without a notification service the command works the same, and says so",
              status == 0 and "无法显示桌面通知" in err and read_clipboard() == "http://sho.rt/clip",
              (status, out, err))
        set_clipboard("")

        notices = subprocess.Popen([standin], env=user.env, stdout=subprocess.PIPE, text=True)
        stack.callback(stop, notices)
        if notices.stdout.readline().strip() != "ready":
            raise Fatal("the notification stand-in did not start")

        set_clipboard(long_address)
        status, out, err = user.run("shorten", "--clipboard")
        check("the clipboard's link shortened", (status, out, err) == (0, "http://sho.rt/clip\n", ""),
              (status, out, err))
        check("the notification", notices.stdout.readline() == "已复制短链接：http://sho.rt/clip\t\n")
        status, out, err = user.run("history", "--json")
        kept = [json.loads(line) for line in out.splitlines()]
        check("the clipboard's links are in the history", [(entry["long"], entry["short"], entry["source"])
                                                           for entry in kept] == [
            (long_address, "http://sho.rt/clip", "clipboard")] * 2, (status, out, err))
        check("the short link stays on the clipboard after the command has returned",
              read_clipboard() == "http://sho.rt/clip" and len(keepers(binary)) == 1, keepers(binary))
        set_clipboard("just some words")
        wait_until("the keeper to end once another program took the clipboard", lambda: not keepers(binary))

        status, out, err = user.run("shorten", "--clipboard", "-s", "5")
        check("a clipboard that holds no address", status == 1 and out == "" and NOT_A_LINK in err,
              (status, out, err))
        check("its notification", notices.stdout.readline() == f"{NOT_A_LINK}\t剪贴板中没有 http 或 https 链接\n")
        check("the clipboard is left alone", read_clipboard() == "just some words")

        user.write_services({"services": services_file(server.http)["services"]})
        status, out, err = user.run("shorten", "--clipboard")
        check("no box chosen: a usage error, told the desktop as well", status == 2 and '"default"' in err
              and notices.stdout.readline().startswith(f"{SHORTEN_FAILED}\t没有选择服务框"), (status, out, err))

        no_display = {k: v for k, v in user.env.items() if k != "DISPLAY"}
        status, out, err = user.run("shorten", "--clipboard", "-s", "5", env=no_display)
        check("no display: a failure, said on stderr", status == 1 and "DISPLAY" in err, (status, out, err))


def main():
    # ctest's timeout ends the test by SIGTERM: clean up as on any failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    part, binary, cache = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    with ExitStack() as stack:
        server = TestServer(cache)
        stack.callback(server.close)
        runs = [lambda: clipboard(binary, server, sys.argv[4])] if part == "clipboard" else [
            lambda: basics(binary), lambda: services_list(binary, server), lambda: shorten(binary, server),
            lambda: prompts(binary, server),
            lambda: history(binary, server),
            lambda: expand(binary, server), lambda: expand_downgrade(binary, server), lambda: qr(binary)]
        for run in runs:
            try:
                run()
            except Exception as error:  # a failed step ends its part, never the others or the clean-up
                check("the part went through", False, f"{type(error).__name__}: {error}")
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 0 if results["failed"] == 0 and results["passed"] > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
