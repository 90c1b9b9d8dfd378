#!/usr/bin/env bash
# A local upload service for trying the running application by hand.
#
#   scripts/upload-e2e-server.sh [--port N] [--log FILE] [--refuse-flag FILE]
#
# Listens on 127.0.0.1 only (plain http is accepted by the application for a
# loopback address). Point the upload settings' server address at the printed
# URL. Every POST is logged to FILE as one JSON line: its path, the fields
# (those of the metadata XML part included; the key password only as set or
# empty), and each file part's name and size. GET .../account/authorize answers the
# account check. While the flag file exists every request is answered 401, so
# uploads are held; remove it and correct the account to resume them.
# Defaults: port 8765, log ./upload-e2e.log, flag ./upload-e2e.refuse.
set -euo pipefail

port=8765
log_file=./upload-e2e.log
refuse_flag=./upload-e2e.refuse
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --log) log_file="$2"; shift 2 ;;
    --refuse-flag) refuse_flag="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

exec python3 - "$port" "$log_file" "$refuse_flag" <<'PYTHON'
import email.parser
import email.policy
import http.server
import json
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

port, log_file, refuse_flag = int(sys.argv[1]), sys.argv[2], sys.argv[3]
SECRET_WORDS = ("password", "passwd", "secret", "keypw", "token")


def shown(name, value):
    """A field's value for the log: of a secret only whether it is set."""
    if any(word in name.lower() for word in SECRET_WORDS):
        return "<set>" if value else "<empty>"
    return value


def xml_fields(payload):
    """The fields of the metadata file the client sends with each upload."""
    try:
        root = ElementTree.fromstring(payload)
    except ElementTree.ParseError:
        return {}
    return {child.tag: shown(child.tag, child.text or "") for child in root}


def parts_of(content_type, body):
    """The form fields and the files of a multipart body."""
    if not content_type.startswith("multipart/"):
        return {}, []
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    fields, files = {}, []
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition") or ""
        filename = part.get_filename()
        payload = part.get_payload(decode=True) or b""
        if filename is not None and filename.lower().endswith(".xml"):
            fields.update(xml_fields(payload))
        elif filename is not None:
            files.append({"field": name, "file": filename, "size": len(payload)})
        else:
            fields[name] = shown(name, payload.decode("utf-8", "replace"))
    return fields, files


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def refusing(self):
        return os.path.exists(refuse_flag)

    def answer(self, status, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if not path.endswith("/account/authorize"):
            return self.answer(404, "<response><msg>not found</msg></response>")
        if self.refusing():
            return self.answer(401, "<response><msg>account refused (flag file present)</msg></response>")
        return self.answer(200, "<response><event>Local test event</event></response>")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        fields, files = parts_of(self.headers.get("Content-Type", ""), body)
        status = 401 if self.refusing() else 200
        entry = {"time": time.strftime("%Y-%m-%dT%H:%M:%S"), "path": self.path.split("?", 1)[0],
                 "status": status, "bytes": length, "fields": fields, "files": files}
        with open(log_file, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")
        if status == 401:
            return self.answer(401, "<response><message>account refused (flag file present)</message></response>")
        return self.answer(200, "<response><status>OK</status></response>")

    def log_message(self, format, *args):
        sys.stderr.write("%s %s\n" % (self.command, self.path.split("?", 1)[0]))


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
print("upload server at http://127.0.0.1:%d/ — POSTs logged to %s, 401 while %s exists"
      % (server.server_address[1], os.path.abspath(log_file), os.path.abspath(refuse_flag)), flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PYTHON
