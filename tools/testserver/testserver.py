#!/usr/bin/env python3
"""Loopback HTTP server for download tests and benchmarks.

Serves files under --root and synthetic files at /gen/<size>[/<seed>] (byte i of the file is
pattern(i mod 1048573) with pattern(j) = (31*j*j + 7*j + seed) mod 251), with range requests.
Query parameters turn on behaviour per request:
  noranges=1      answer every request in full (200), ignoring Range
  rate=N          send at most N bytes per second on this connection
  drop=N          close the connection after N body bytes ...
  times=K         ... only for the first K requests of this path and query (default: always)
  rangeshits=K    honour Range only in the first K requests of this path and query
  wronglen=1      answer ranges that do not start at 0 with a Content-Range off by one byte
  status=N        answer with status N and no body
  maxconns=N      answer 503 while N requests of this path and query are being served
  stall=S         wait S seconds before answering
  nolength=1      send no Content-Length: the body ends when the connection closes
  chunked=1       send the body in chunks (Transfer-Encoding: chunked)
  steps=A,B,...   what the n-th request of this path and query gets (the last step repeats):
                  a status ("503": that status with a short error page), or "200-N" plus
                  "e" (the body ends cleanly after N bytes), "r" (the connection is reset
                  after N bytes) or "s" (nothing more is sent after N bytes: the connection
                  stays open for 5 s, then is reset), or "200" for the whole body
/redirect/<n>/<rest> redirects n times, then serves /<rest> (the query is kept).
/loop/<rest> redirects to itself, for ever.
PUT /<path> keeps the body in memory and serves it at /<path> from then on.
/_stats gives the body bytes sent per path as JSON, /_ranges the Range headers asked per path
(a request without one as ""); /_reset clears both.
Binds 127.0.0.1 only. --port 0 picks a free port; --port-file receives the chosen one.
--tls-dir DIR also serves everything over TLS, one port per certificate case of test_pki.py
(certificates made at start in DIR, the case ports in DIR/ports as "case port" lines).
"""
import argparse
import json
import os
import socket
import struct
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PERIOD = 1048573
CHUNK = 256 * 1024
_patterns = {}
_lock = threading.Lock()
_sent = {}
_hits = {}
_ranges = {}
_uploads = {}
_serving = {}


def pattern(seed):
    with _lock:
        block = _patterns.get(seed)
        if block is None:
            block = bytes((31 * j * j + 7 * j + seed) % 251 for j in range(PERIOD))
            block = block + block[:CHUNK]  # any chunk of CHUNK bytes is one slice
            _patterns[seed] = block
        return block


class Source:
    def __init__(self, size, read, etag):
        self.size, self.read, self.etag = size, read, etag


def gen_source(size, seed):
    block = pattern(seed)

    def read(offset, length):
        start = offset % PERIOD
        return block[start:start + length]

    return Source(size, read, '"gen-%d-%d"' % (size, seed))


def file_source(path):
    st = os.stat(path)

    def read(offset, length):
        with open(path, 'rb') as f:
            f.seek(offset)
            return f.read(length)

    return Source(st.st_size, read, '"%x-%x"' % (st.st_size, int(st.st_mtime)))


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'BrisaneTestServer/1'

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def do_PUT(self):
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length)
        with _lock:
            _uploads[urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)] = body
        self.reply_text(201, 'stored')

    def do_HEAD(self):
        self.handle_get(head=True)

    def do_GET(self):
        self.handle_get(head=False)

    def handle_get(self, head, limited=False):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = urllib.parse.unquote(url.path)
        if 'maxconns' in query and not limited:
            return self.handle_limited(head, path + '?' + url.query, int(query['maxconns']))
        if path == '/_stats':
            with _lock:
                return self.reply_text(200, json.dumps(_sent))
        if path == '/_ranges':
            with _lock:
                return self.reply_text(200, json.dumps(_ranges))
        if path == '/_reset':
            with _lock:
                _sent.clear()
                _hits.clear()
                _ranges.clear()
            return self.reply_text(200, 'ok')
        if path.startswith('/loop/'):
            self.send_response(302)
            self.send_header('Location', self.path)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if path.startswith('/redirect/'):
            parts = path.split('/', 3)
            n = int(parts[2]) if parts[2].isdigit() else 0
            rest = parts[3] if len(parts) > 3 else ''
            target = ('/redirect/%d/%s' % (n - 1, rest)) if n > 1 else '/' + rest
            if url.query:
                target += '?' + url.query
            self.send_response(302)
            self.send_header('Location', target)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if 'stall' in query:
            time.sleep(float(query['stall']))
        if 'status' in query:
            return self.reply_text(int(query['status']), '')
        source = self.find_source(path)
        if source is None:
            return self.reply_text(404, 'not found')

        key = path + ('?' + url.query if url.query else '')
        with _lock:
            _ranges.setdefault(path, []).append(self.headers.get('Range') or '')
            _hits[key] = _hits.get(key, 0) + 1
            hit = _hits[key]
        rate = int(query.get('rate', self.server.rate or 0))
        drop = int(query['drop']) if 'drop' in query else None
        if drop is not None and 'times' in query and hit > int(query['times']):
            drop = None
        reset = hold = False
        if 'steps' in query:
            steps = query['steps'].split(',')
            step = steps[min(hit, len(steps)) - 1]
            status, _, cut = step.partition('-')
            if status != '200':
                return self.reply_text(int(status), '<html><body>%s: try again later</body></html>' % status)
            if cut:
                drop, reset, hold = int(cut[:-1]), cut[-1] in 'rs', cut[-1] == 's'
        ranges = not (query.get('noranges') == '1' or self.server.noranges)
        if 'rangeshits' in query and hit > int(query['rangeshits']):
            ranges = False

        first, last = 0, source.size - 1
        partial = False
        header = self.headers.get('Range')
        if ranges and header and header.startswith('bytes='):
            byte_range = header[6:].split(',')[0].strip()
            a, _, b = byte_range.partition('-')
            try:
                if a == '':
                    first, last = max(0, source.size - int(b)), source.size - 1
                else:
                    first = int(a)
                    last = min(int(b), source.size - 1) if b else source.size - 1
            except ValueError:
                first, last = 0, source.size - 1
            if first >= source.size or first > last:
                self.send_response(416)
                self.send_header('Content-Range', 'bytes */%d' % source.size)
                self.send_header('Content-Length', '0')
                self.end_headers()
                return
            partial = True
        length = last - first + 1 if source.size else 0
        self.send_response(206 if partial else 200)
        if partial:
            shown = first + 1 if query.get('wronglen') == '1' and first > 0 else first
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (shown, last, source.size))
        if ranges:
            self.send_header('Accept-Ranges', 'bytes')
        self.send_header('ETag', source.etag)
        self.send_header('Content-Type', 'application/octet-stream')
        chunked = query.get('chunked') == '1'
        if chunked:
            self.send_header('Transfer-Encoding', 'chunked')
        elif query.get('nolength') == '1':
            self.send_header('Connection', 'close')
            self.close_connection = True
        else:
            self.send_header('Content-Length', str(length))
        self.end_headers()
        if head:
            return
        self.send_body(source, first, length, rate, drop, path, chunked, reset, hold)

    def handle_limited(self, head, key, limit):
        """Serves the request unless `limit` requests of `key` are being served already."""
        with _lock:
            busy = _serving.get(key, 0)
            if busy < limit:
                _serving[key] = busy + 1
        if busy >= limit:
            return self.reply_text(503, 'too many connections')
        try:
            self.handle_get(head, limited=True)
        finally:
            with _lock:
                _serving[key] -= 1

    def send_body(self, source, offset, length, rate, drop, path, chunked=False, reset=False, hold=False):
        started = time.monotonic()
        sent = 0
        step = CHUNK if not rate else max(1024, min(CHUNK, rate // 20))
        try:
            while sent < length:
                n = min(step, length - sent)
                if drop is not None:
                    if sent >= drop:
                        break
                    n = min(n, drop - sent)
                data = source.read(offset + sent, n)
                if chunked:
                    self.wfile.write(b'%x\r\n' % len(data) + data + b'\r\n')
                else:
                    self.wfile.write(data)
                sent += len(data)
                if rate:
                    ahead = sent / rate - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass
        finally:
            with _lock:
                _sent[path] = _sent.get(path, 0) + sent
        if sent < length and hold:  # a server that stops sending but keeps the connection
            time.sleep(5)
        if sent < length and reset:  # closed with a reset instead of the orderly end
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            self.server.to_reset.add(self.connection)
        elif sent < length:  # a dropped connection: no more on this socket
            self.close_connection = True
            try:
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        elif chunked:
            try:
                self.wfile.write(b'0\r\n\r\n')
            except OSError:
                pass

    def find_source(self, path):
        with _lock:
            upload = _uploads.get(path)
        if upload is not None:
            return Source(len(upload), lambda offset, length: upload[offset:offset + length],
                          '"up-%x"' % hash(upload))
        if path.startswith('/gen/'):
            parts = path.split('/')
            try:
                size = int(parts[2])
                seed = int(parts[3]) if len(parts) > 3 and parts[3] else 0
            except (ValueError, IndexError):
                return None
            return gen_source(size, seed)
        if not self.server.root:
            return None
        full = os.path.realpath(os.path.join(self.server.root, path.lstrip('/')))
        if not full.startswith(self.server.root + os.sep) or not os.path.isfile(full):
            return None
        return file_source(full)

    def reply_text(self, status, text):
        body = text.encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(ThreadingHTTPServer):
    def shutdown_request(self, request):
        # A connection marked for a reset closes at once (SO_LINGER 0), without the FIN
        # that an orderly shutdown would send first.
        with _lock:
            reset = request in self.to_reset
            self.to_reset.discard(request)
        if reset:
            self.close_request(request)
        else:
            super().shutdown_request(request)


class TlsHandler(Handler):
    def setup(self):
        self.request.do_handshake()  # here, on the connection's own thread, not in accept
        super().setup()


class TlsServer(Server):
    def handle_error(self, request, client_address):
        pass  # a client that refuses the certificate breaks off the handshake: expected


def serve_tls(folder, plain):
    import ssl
    import test_pki
    crl_path, crl = test_pki.make(folder, plain.server_address[1])
    with _lock:
        _uploads[crl_path] = crl
    lines = []
    for case in test_pki.CASES:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, case + '.pem'), os.path.join(folder, case + '.key'))
        server = TlsServer(('127.0.0.1', 0), TlsHandler)
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        for name in ('daemon_threads', 'to_reset', 'root', 'rate', 'noranges', 'verbose'):
            setattr(server, name, getattr(plain, name))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        lines.append('%s %d\n' % (case, server.server_address[1]))
    tmp = os.path.join(folder, 'ports.tmp')
    with open(tmp, 'w') as f:
        f.writelines(lines)
    os.replace(tmp, os.path.join(folder, 'ports'))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--port-file')
    parser.add_argument('--root')
    parser.add_argument('--rate', type=int, default=0, help='default per-connection limit, bytes/s')
    parser.add_argument('--noranges', action='store_true')
    parser.add_argument('--verbose', action='store_true')
    parser.add_argument('--tls-dir')
    args = parser.parse_args()
    server = Server(('127.0.0.1', args.port), Handler)
    server.daemon_threads = True
    server.to_reset = set()
    server.root = os.path.realpath(args.root) if args.root else None
    server.rate = args.rate
    server.noranges = args.noranges
    server.verbose = args.verbose
    port = server.server_address[1]
    if args.tls_dir:
        serve_tls(args.tls_dir, server)
    if args.port_file:
        tmp = args.port_file + '.tmp'
        with open(tmp, 'w') as f:
            f.write('%d\n' % port)
        os.replace(tmp, args.port_file)
    print('serving on 127.0.0.1:%d' % port, flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
