# An FTP server with explicit TLS (AUTH TLS) for the tests: pyftpdlib's TLS
# handler on HOST:PORT serving ROOT to USER, whose password comes in the
# environment (FTP_TEST_PASSWORD), with the certificate CERT and key KEY.
# Every command is logged (the password as "******").
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

host, port, root, user, cert, key = sys.argv[1:7]


class DataHandler(TLS_DTPHandler):
    # A client may start the data connection's handshake as soon as it
    # connects, before its transfer command arrives (libcurl does); the
    # handler must keep reading then instead of taking the early bytes for
    # a closed connection.
    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        return super().readable()


class Handler(TLS_FTPHandler):
    pass


authorizer = DummyAuthorizer()
authorizer.add_user(user, os.environ["FTP_TEST_PASSWORD"], root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.certfile = cert
Handler.keyfile = key
Handler.tls_control_required = True
Handler.tls_data_required = True
Handler.dtp_handler = DataHandler
logging.basicConfig(level=logging.DEBUG, stream=sys.stdout)
FTPServer((host, int(port)), Handler).serve_forever()
