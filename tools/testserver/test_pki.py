"""Certificates for serving the test server over TLS on loopback, made at start.

A test certificate authority (ca.pem, kept in the folder across runs, so that a Wine prefix
that trusts it goes on trusting it; its key never leaves the build tree) signs one server
certificate per case; each case gets its own TLS port:
  good       for 127.0.0.1; its revocation list lies at an address where nobody answers
             (the revocation status cannot be learned: a client goes on)
  untrusted  for 127.0.0.1, signed by another authority that nobody trusts
  wronghost  for another host name only
  expired    for 127.0.0.1, valid only in 2020
  revoked-*  for 127.0.0.1, listed in the authority's revocation list, which the plain
             server serves at /tls/<random>/ca.crl; one per test program, each looked at once
             per start: Wine keeps what it learned of a certificate's revocation, and a second
             look at the same revoked certificate wrongly finds it good
"""
import datetime
import ipaddress
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

CASES = ('good', 'untrusted', 'wronghost', 'expired', 'revoked-fetch', 'revoked-engine')


def _name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def _key():
    return ec.generate_private_key(ec.SECP256R1())


def _save_key(key, path):
    with open(path, 'wb') as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))


def _authority(name, now):
    key = _key()
    cert = (x509.CertificateBuilder().subject_name(_name(name)).issuer_name(_name(name))
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=3650))
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
            .sign(key, hashes.SHA256()))
    return key, cert


def _load_or_make_authority(folder, now):
    cert_path, key_path = os.path.join(folder, 'ca.pem'), os.path.join(folder, 'ca.key')
    if os.path.exists(cert_path) and os.path.exists(key_path):
        with open(cert_path, 'rb') as f:
            cert = x509.load_pem_x509_certificate(f.read())
        with open(key_path, 'rb') as f:
            key = serialization.load_pem_private_key(f.read(), None)
        if cert.not_valid_after > now + datetime.timedelta(days=30):
            return key, cert
    key, cert = _authority('Brisane Test Authority', now)
    _save_key(key, key_path)
    with open(cert_path, 'wb') as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(folder, 'ca.cer'), 'wb') as f:  # DER, for the store
        f.write(cert.public_bytes(serialization.Encoding.DER))
    return key, cert


def _server_cert(ca_key, ca_cert, host, start, end, crl_url):
    key = _key()
    names = [x509.DNSName(host)]
    if host == '127.0.0.1':
        names.append(x509.IPAddress(ipaddress.ip_address(host)))
    builder = (x509.CertificateBuilder().subject_name(_name(host)).issuer_name(ca_cert.subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.SubjectAlternativeName(names), critical=False)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
               .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()),
                              critical=False))
    if crl_url:
        builder = builder.add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
            [x509.UniformResourceIdentifier(crl_url)], None, None, None)]), critical=False)
    return key, builder.sign(ca_key, hashes.SHA256())


def make(folder, plain_port):
    """Writes <case>.pem and <case>.key for every case into `folder`; returns the CRL's
    path on the plain server and the CRL (DER)."""
    os.makedirs(folder, exist_ok=True)
    now = datetime.datetime.utcnow()
    ca_key, ca_cert = _load_or_make_authority(folder, now)
    other_key, other_cert = _authority('Untrusted Test Authority', now)
    day, year = datetime.timedelta(days=1), datetime.timedelta(days=365)
    nobody = 'http://127.0.0.1:1/ca.crl'
    crl_path = '/tls/%s/ca.crl' % os.urandom(6).hex()
    served = 'http://127.0.0.1:%d%s' % (plain_port, crl_path)
    plans = {
        'good': (ca_key, ca_cert, '127.0.0.1', now - day, now + year, nobody),
        'untrusted': (other_key, other_cert, '127.0.0.1', now - day, now + year, None),
        'wronghost': (ca_key, ca_cert, 'other.invalid', now - day, now + year, None),
        'expired': (ca_key, ca_cert, '127.0.0.1', datetime.datetime(2020, 1, 1), datetime.datetime(2021, 1, 1), None),
        'revoked-fetch': (ca_key, ca_cert, '127.0.0.1', now - day, now + year, served),
        'revoked-engine': (ca_key, ca_cert, '127.0.0.1', now - day, now + year, served),
    }
    revoked = []
    for case, (key, issuer, host, start, end, crl) in plans.items():
        leaf_key, leaf = _server_cert(key, issuer, host, start, end, crl)
        _save_key(leaf_key, os.path.join(folder, case + '.key'))
        with open(os.path.join(folder, case + '.pem'), 'wb') as f:
            f.write(leaf.public_bytes(serialization.Encoding.PEM))
        if case.startswith('revoked'):
            revoked.append(x509.RevokedCertificateBuilder().serial_number(leaf.serial_number)
                           .revocation_date(now - day).build())
    crl = x509.CertificateRevocationListBuilder().issuer_name(ca_cert.subject)
    for entry in revoked:
        crl = crl.add_revoked_certificate(entry)
    crl = (crl.last_update(now - day).next_update(now + 7 * day)
           .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
           .add_extension(x509.CRLNumber(1), critical=False)
           .sign(ca_key, hashes.SHA256()))
    return crl_path, crl.public_bytes(serialization.Encoding.DER)
