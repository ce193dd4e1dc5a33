#!/usr/bin/env python3
"""server/nginx: Debian's nginx with the shipped configuration answers as tonvika-server does,
and the app's scripted start-up, video list and practice audio run against it.

    nginx_test.py --build BUILD_DIR [--content DIR]

Starts nginx (with its njs module) on a free loopback port with server/nginx/tonvika-site.conf,
its listen and root lines pointed at the content folder, and the demo server beside it; sends
both the same requests and compares status and body; then runs the app's journey against
nginx. Exits with 0 when all holds, 1 on a difference, 77 (skipped) where nginx or its njs
module is absent.
"""

import argparse
import http.client
import json
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent
NJS_MODULE = Path("/usr/lib/nginx/modules/ngx_http_js_module.so")

# (method, target, form body or None, Range header or None)
REQUESTS = [
    ("GET", "/mobile/listas/queries/request_update.php?so=android", None, None),
    ("GET", "/mobile/listas/queries/request_list_videos.php", None, None),
    ("GET", "/mobile/listas/queries/request_list_depoimentos.php", None, None),
    ("GET", "/mobile/listas/queries/request_list_banners.php", None, None),
    ("GET", "/mobile/listas/queries/request_list_videos_audios.php?id_video=abc123", None, None),
    ("GET", "/mobile/listas/queries/request_list_videos_audios.php?id_video=nada", None, None),
    ("GET", "/mobile/listas/queries/request_list_videos_audios.php", None, None),
    ("GET", "/mobile/listas/queries/request_list_exercicios_packs.php?exercicios=packs&moeda=real",
     None, None),
    ("GET", "/mobile/listas/queries/request_list_exercicios_packs.php?exercicios=modulos"
            "&pack=Pack%20Iniciante", None, None),
    ("GET", "/mobile/listas/queries/request_list_exercicios_packs.php?exercicios=exercicios"
            "&modulo=Respira%C3%A7%C3%A3o%20e%20Apoio", None, None),
    ("GET", "/mobile/listas/queries/request_list_exercicios_packs.php?exercicios=modulos", None,
     None),
    ("GET", "/mobile/listas/queries/request_nada.php", None, None),
    ("GET", "/mobile/listas/videos/imagens/aquecimento.jpg", None, None),
    ("GET", "/mobile/listas/videos/audios/aquecimento_respiracao.mp3", None, None),
    ("GET", "/mobile/listas/exerciciosExe/apoio_notas_longas.mp3", None, "bytes=100-199"),
    ("GET", "/mobile/listas/videos/imagens/nada.jpg", None, None),
    ("GET", "/dados/videos.json", None, None),
    ("POST", "/mobile/phpMailRegister.php", "email=ana%40exemplo.com", None),
    ("POST", "/mobile/phpMailRegister.php", "email=sem-arroba", None),
    ("POST", "/form/submit?formId=2",
     "mauticform%5Bemail%5D=ana%40exemplo.com&mauticform%5Bsubmit%5D=1", None),
    ("POST", "/form/submit?formId=3", "x=1", None),
]

# The app's journey: the tutorial, the video list, a lesson's page and its first practice
# audio, played while it streams.
JOURNEY = """timeout 30000
until tutorial_mc visible true
tap tutorial_pagina_0
until tutorial_mc frame 20
tap tutorial_pagina_1
until tutorial_mc frame 40
tap tutorial_pagina_2
until tutorial_mc frame 60
tap tutorial_pagina_4
until tutorial_mc frame 80
tap tutorial_pagina_5
until vertical_mc visible true
until vertical_mc/listas_mc/videos_mc/listas_video_button_mc visible true
# the list settles first: a tap while its items still come in sometimes opens no audios
wait 2000
tap vertical_mc/listas_mc/videos_mc/listas_video_button_mc
wait 1500
down info_audios_fundo_mc/bt_video_audios_fechar_mc
up info_audios_fundo_mc/bt_video_audios_fechar_mc
until info_audios_fundo_mc/listas_exerciciosExe_tit visible true
wait 1200
tap info_audios_fundo_mc/listas_exerciciosExe_tit
wait 2500
store
state
sounds
quit
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def nginx_config(prefix, content, port):
    """The shipped site, listening on the loopback port, serving the content folder."""
    conf = prefix / "conf"
    (conf / "tonvika").mkdir(parents=True)
    for name in ("tonvika.js", "tonvika-locations.conf"):
        shutil.copy(REPO / "server" / "nginx" / name, conf / "tonvika" / name)
    site = (REPO / "server" / "nginx" / "tonvika-site.conf").read_text()
    site = site.replace("  listen 8787;\n", "  listen 127.0.0.1:%d;\n" % port)
    site = site.replace("  listen [::]:8787;\n", "")
    site = site.replace("root /srv/tonvika;", "root %s;" % content)
    assert "127.0.0.1:%d" % port in site and str(content) in site, "tonvika-site.conf changed"
    temp = prefix / "temp"
    (prefix / "logs").mkdir()
    temp.mkdir()
    (conf / "nginx.conf").write_text(
        "load_module %s;\ndaemon off;\npid %s/nginx.pid;\nerror_log %s/logs/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n  access_log %s/logs/access.log;\n"
        "  client_body_temp_path %s/body;\n  proxy_temp_path %s/proxy;\n"
        "  fastcgi_temp_path %s/fastcgi;\n  uwsgi_temp_path %s/uwsgi;\n  scgi_temp_path %s/scgi;\n"
        "%s}\n" % ((NJS_MODULE, prefix, prefix, prefix) + (temp,) * 5 + (site,)))
    return conf / "nginx.conf"


def fetch(port, method, target, body, byte_range):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    headers = {}
    if body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    if byte_range:
        headers["Range"] = byte_range
    connection.request(method, target, body=body, headers=headers)
    answer = connection.getresponse()
    result = (answer.status, answer.read(), answer.getheader("Content-Type", ""))
    connection.close()
    return result


def compare(demo_port, nginx_port):
    failures = []
    for method, target, body, byte_range in REQUESTS:
        demo = fetch(demo_port, method, target, body, byte_range)
        served = fetch(nginx_port, method, target, body, byte_range)
        if target.endswith(".php") or "request_" in target:
            same = (demo[0], json_or_text(demo[1])) == (served[0], json_or_text(served[1]))
        else:
            same = demo[:2] == served[:2]
        if demo[0] < 400 and demo[2].split(";")[0] != served[2].split(";")[0]:
            same = False
        if not same:
            failures.append("%s %s: demo server %d %r, nginx %d %r" % (
                method, target, demo[0], demo[1][:80], served[0], served[1][:80]))
    return failures


def json_or_text(body):
    """Lists compare as JSON (the two servers indent alike, but need not)."""
    try:
        return json.loads(body)
    except ValueError:
        return body


def journey(build, port, folder):
    data = folder / "data"
    run = subprocess.run([str(build / "app" / "tonvika"), "--script", "-", "--data-dir", str(data),
                          "--server", "http://127.0.0.1:%d/" % port],
                         input=JOURNEY, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        return ["the journey failed (%d): %s" % (run.returncode, run.stderr.strip())]
    store, state, sounds = (json.loads(line) for line in run.stdout.splitlines()[:3])
    failures = []
    if store.get("status") != "ok":
        failures.append("the tutorial was not recorded: %s" % store)
    if not state.get("ref_playAudiosExe") or not sounds.get("channels"):
        failures.append("the practice audio does not play: %s %s" % (
            state.get("ref_exerciciosExeID"), sounds))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--content", type=Path, default=REPO / "server" / "content")
    args = parser.parse_args()
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if Path("/usr/sbin/nginx").exists() else None)
    if not nginx or not NJS_MODULE.exists():
        print("nginx_test: skipped: no nginx with its njs module (apt install nginx "
              "libnginx-mod-http-js)")
        return 77
    with tempfile.TemporaryDirectory(prefix="tonvika-nginx-") as temp:
        folder = Path(temp)
        port = free_port()
        config = nginx_config(folder / "nginx", args.content.resolve(), port)
        server = subprocess.Popen([nginx, "-p", str(folder / "nginx"), "-c", str(config)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        demo = subprocess.Popen([str(args.build / "server" / "tonvika-server"), "--port", "0",
                                 "--root", str(args.content)],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            if not wait_for_port(port, server):
                server.kill()
                print("nginx_test: nginx did not start: %s" % server.communicate()[1].strip())
                return 1
            listening = demo.stdout.readline().strip()
            demo_port = int(listening.rsplit(":", 1)[1].rstrip("/"))
            failures = compare(demo_port, port) + journey(args.build, port, folder)
        finally:
            for process in (server, demo):
                process.terminate()
                process.wait(timeout=10)
    for failure in failures:
        print("nginx_test: " + failure)
    print("nginx_test: %d requests compared, the journey run; %s" % (
        len(REQUESTS), "%d failures" % len(failures) if failures else "all as the demo server"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
