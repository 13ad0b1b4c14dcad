#!/usr/bin/env bash
# Makes the TLS files of a sandbox server in DIR (scripts/sandbox-server.sh calls it):
#   scripts/sandbox-tls.sh DIR
#   ca.pem                      the test CA
#   server-cert.pem, -key.pem   the server's certificate, for localhost and 127.0.0.1
#   client-cert.pem, -key.pem   a client certificate for accounts created REQUIRE X509
#   other-cert.pem, -key.pem    a server certificate of the same CA for another name
#                               (other.example), which a name check must refuse
#   stranger-ca.pem             a CA that signed none of them, which a CA check must refuse
# Everything is made afresh with openssl; the keys are readable by their owner only.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
chmod 700 "$dir"
cd "$dir"
umask 077

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

# A CA and one it did not make.
for ca in ca stranger-ca; do
    newkey "$ca-key.pem"
    openssl req -x509 -new -key "$ca-key.pem" -days 2 -subj "/CN=Veldry sandbox $ca" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out "$ca.pem" 2>/dev/null
done

# sign NAME CN SAN EXTENDED-USAGE
sign() {
    newkey "$1-key.pem"
    openssl req -new -key "$1-key.pem" -subj "/CN=$2" -out "$1.csr" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=%s\n%s\n' \
        "$4" "$3" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1-cert.pem" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}
sign server localhost "subjectAltName=DNS:localhost,IP:127.0.0.1" serverAuth
sign other other.example "subjectAltName=DNS:other.example" serverAuth
sign client veldry-client "" clientAuth

rm -f ca-key.pem stranger-ca-key.pem ca.srl
chmod 644 ca.pem stranger-ca.pem server-cert.pem other-cert.pem client-cert.pem
