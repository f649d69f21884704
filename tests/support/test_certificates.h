/*
 * Builds a small set of P-256 certificates in memory and writes them as PEM files into a fresh
 * temporary folder. The Certificates constructor does all the work: it makes two self-signed
 * authorities, has them sign three server identities through MakeIdentity, and saves each result.
 * Tests then ask for file paths by name, after checking Valid. The files last as long as the
 * Certificates object, whose destructor deletes the folder.
 */
#pragma once
// Certificates made at test time (OpenSSL's API) in a temporary folder: a
// test certificate authority, a second one the links do not trust, and
// server certificates for an IP address, each with its key. PEM files.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace test_tls {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

// A key and its certificate, signed by an issuer (itself when none).
struct Identity {
  KeyPtr key;
  CertificatePtr certificate;
};

// Parses value in OpenSSL's configuration syntax, such as "critical,CA:TRUE", and appends the
// resulting extension. False when the text does not parse or the extension cannot be added.
inline bool AddExtension(X509& certificate, X509& issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, &issuer, &certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(&certificate, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  return added;
}

// subjectAltName: "IP:127.0.0.1" for a server; empty for an authority.
inline Identity MakeIdentity(const char* commonName, const Identity* issuer, const std::string& subjectAltName,
                             long serial) {
  Identity made{KeyPtr(EVP_EC_gen("P-256")), CertificatePtr(X509_new())};
  X509* certificate = made.certificate.get();
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  // Starting an hour in the past tolerates small clock differences; with the end 24 hours ahead,
  // the window spans 25 hours.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, made.key.get());
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate is its own: its subject name, set just above, becomes the
  // issuer name too.
  X509* issuerCertificate = issuer != nullptr ? issuer->certificate.get() : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
  if (subjectAltName.empty()) {
    AddExtension(*certificate, *issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(*certificate, *issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(*certificate, *issuerCertificate, NID_basic_constraints, "CA:FALSE");
    AddExtension(*certificate, *issuerCertificate, NID_subject_alt_name, subjectAltName.c_str());
    AddExtension(*certificate, *issuerCertificate, NID_ext_key_usage, "serverAuth");
  }
  // "hash" is computed from the certificate's public key, so the key must be set before this.
  AddExtension(*certificate, *issuerCertificate, NID_subject_key_identifier, "hash");
  EVP_PKEY* signer = issuer != nullptr ? issuer->key.get() : made.key.get();
  // The signature covers every field and extension, so signing comes last; a later change would
  // invalidate it.
  X509_sign(certificate, signer, EVP_sha256());
  return made;
}

// The folder and the files the tests use.
class Certificates {
 public:
  Certificates() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qord-tls-XXXXXX").string();
    // mkdtemp replaces the X's in place. On failure folder_ stays empty and valid_ false, so the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const Identity authority = MakeIdentity("QORD Test CA", nullptr, "", 1);
    const Identity stranger = MakeIdentity("Another CA", nullptr, "", 2);
    // The authorities are saved without their keys, which are gone once the constructor returns.
    // After the first failed write, && skips the remaining ones and valid_ stays false.
    valid_ = Write(authority.certificate.get(), nullptr, "ca");
    valid_ = valid_ && Write(stranger.certificate.get(), nullptr, "other-ca");
    valid_ = valid_ && WritePair(MakeIdentity("127.0.0.1", &authority, "IP:127.0.0.1", 10), "server");
    valid_ = valid_ && WritePair(MakeIdentity("127.0.0.2", &authority, "IP:127.0.0.2", 11), "other-ip");
    // Same name and address as "server", so what sets it apart for a client is the authority
    // behind it.
    valid_ = valid_ && WritePair(MakeIdentity("127.0.0.1", &stranger, "IP:127.0.0.1", 12), "stranger");
  }
  ~Certificates() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  Certificates(const Certificates&) = delete;
  Certificates& operator=(const Certificates&) = delete;

  bool Valid() const { return valid_; }
  // The authority that signed "server" and "other-ip", and one that signed "stranger".
  std::string CaFile() const { return Path("ca.pem"); }
  std::string OtherCaFile() const { return Path("other-ca.pem"); }
  // Certificates: "server" (IP 127.0.0.1), "other-ip" (IP 127.0.0.2),
  // "stranger" (IP 127.0.0.1, from the other authority).
  std::string CertFile(const std::string& name) const { return Path(name + ".pem"); }
  std::string KeyFile(const std::string& name) const { return Path(name + ".key"); }

 private:
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Writes name.pem and, when a key is given, name.key, unencrypted since no cipher is passed.
  bool Write(X509* certificate, EVP_PKEY* key, const std::string& name) const {
    std::unique_ptr<std::FILE, FileClose> pem(std::fopen(Path(name + ".pem").c_str(), "w"));
    if (!pem || PEM_write_X509(pem.get(), certificate) != 1) return false;
    if (key == nullptr) return true;
    std::unique_ptr<std::FILE, FileClose> keyFile(std::fopen(Path(name + ".key").c_str(), "w"));
    return keyFile && PEM_write_PrivateKey(keyFile.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  }
  bool WritePair(const Identity& identity, const std::string& name) const {
    return Write(identity.certificate.get(), identity.key.get(), name);
  }

  std::string folder_;
  bool valid_ = false;
};

}  // namespace test_tls
