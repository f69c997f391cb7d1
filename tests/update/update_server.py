"""A web server for the update tests: serves a folder on 127.0.0.1 and a
free port (printed as the first line), plus a few misbehaving addresses:
  /stall/NAME     sends the headers and half of NAME, then nothing
  /cut/NAME       sends half of NAME and closes the connection
  /to-ftp         redirects to an ftp:// address
"""
import http.server
import os
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _half(self, name, stall):
        path = os.path.join(self.directory, name)
        with open(path, 'rb') as f:
            data = f.read()
        self.send_response(200)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        if stall:
            time.sleep(60)
        self.close_connection = True

    def do_GET(self):
        if self.path.startswith('/stall/'):
            return self._half(self.path[len('/stall/'):], True)
        if self.path.startswith('/cut/'):
            return self._half(self.path[len('/cut/'):], False)
        if self.path == '/to-ftp':
            self.send_response(302)
            self.send_header('Location', 'ftp://127.0.0.1/list.txt')
            self.end_headers()
            return
        return super().do_GET()


def main():
    folder = sys.argv[1]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
