#!/usr/bin/env python3
"""A loopback HTTPS server with signed Quelta firmware for the bridge tests.

It makes a self-signed certificate (ca.pem) and an Ed25519 key pair (the
public half as key.pem) in --dir, serves <controller>/manifest.json, its
signature and the image under /kelvaris/, and prints its port.
--mode: good, flipped (the image differs from the signed digest), badsig
(the signature is of other bytes), other (the manifest names another
controller).
"""

import argparse
import datetime
import hashlib
import http.server
import ipaddress
import json
import os
import ssl
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.x509.oid import NameOID


def certificate(folder):
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
            .sign(key, hashes.SHA256()))
    with open(os.path.join(folder, "ca.pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(folder, "server.key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--controller", default="T2")
    p.add_argument("--mode", default="good")
    p.add_argument("--size", type=int, default=5000)
    a = p.parse_args()
    certificate(a.dir)
    signing = Ed25519PrivateKey.generate()
    with open(os.path.join(a.dir, "key.pem"), "wb") as f:
        f.write(signing.public_key().public_bytes(serialization.Encoding.PEM,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo))
    image = bytes((i * 13 + 5) & 0xFF for i in range(a.size))
    with open(os.path.join(a.dir, "image.bin"), "wb") as f:
        f.write(image)
    manifest = json.dumps({"controller": "T3" if a.mode == "other" else a.controller, "version": "2.0",
                           "size": len(image), "sha256": hashlib.sha256(image).hexdigest(),
                           "image": "image.bin"}).encode()
    signature = signing.sign(b"other bytes" if a.mode == "badsig" else manifest)
    served = bytearray(image)
    if a.mode == "flipped":
        served[len(served) // 2] ^= 0x01
    files = {"/kelvaris/%s/manifest.json" % a.controller: manifest,
             "/kelvaris/%s/manifest.json.sig" % a.controller: signature,
             "/kelvaris/%s/image.bin" % a.controller: bytes(served)}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = files.get(self.path)
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(a.dir, "ca.pem"), os.path.join(a.dir, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
