#!/usr/bin/python3
# Two FTP servers on loopback for the upload tests (pyftpdlib): one that
# requires TLS on the control and the data connections (explicit FTPS) and
# one that offers no TLS at all.
#   ftp_server.py CERT KEY ROOT
# Users: anonymous (writes to ROOT/anonymous) and "alice" with the password
# "secret" (writes to ROOT/alice). The first line names the ports as
# {"ftps":N,"ftp":N}; then every command a client sends, one per line, as
# "ftps COMMAND" or "ftp COMMAND" (arguments left out).
import json
import logging
import os
import sys
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def recording(base, name):
    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            sys.stdout.write("%s %s\n" % (name, cmd))
            sys.stdout.flush()
            return super().pre_process_command(line, cmd, arg)

    return Handler


class EarlyHandshakeDTPHandler(TLS_DTPHandler):
    # libcurl starts TLS on a data connection before it sends the transfer
    # command; pyftpdlib would take the early bytes for a hang-up.
    def readable(self):
        return self._ssl_accepting or super().readable()


def main():
    cert, key, root = sys.argv[1:4]
    # Quiet: the commands above are the record.
    logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
    warnings.simplefilter("ignore")
    authorizer = DummyAuthorizer()
    for folder in ("anonymous", "alice"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    authorizer.add_user("alice", "secret", os.path.join(root, "alice"), perm="elradfmw")
    authorizer.add_anonymous(os.path.join(root, "anonymous"), perm="elradfmw")

    secure = recording(TLS_FTPHandler, "ftps")
    secure.certfile = cert
    secure.keyfile = key
    secure.tls_control_required = True
    secure.tls_data_required = True
    secure.dtp_handler = EarlyHandshakeDTPHandler
    plain = recording(FTPHandler, "ftp")
    servers = []
    for handler in (secure, plain):
        handler.authorizer = authorizer
        handler.permit_foreign_addresses = False
        handler.auth_failed_timeout = 0
        servers.append(FTPServer(("127.0.0.1", 0), handler))
    ports = {"ftps": servers[0].address[1], "ftp": servers[1].address[1]}
    sys.stdout.write(json.dumps(ports, separators=(",", ":")) + "\n")
    sys.stdout.flush()
    # Both servers share one event loop.
    servers[0].serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
