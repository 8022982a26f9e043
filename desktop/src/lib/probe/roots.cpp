/*
 * Parses PEM root certificates into one OpenSSL X509_STORE on first use, under a once flag, so
 * concurrent callers share a single parse. from_pem keeps its own copy of the text and forces the
 * parse at once, so bad input yields null. The built-in set views static texts, and a parse
 * failure there is fatal. A failed parse leaves a null store and a count of zero.
 */
#include "roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "builtin_roots.h"
#include "shell/fatal.h"

namespace lumora::probe {

// owned_ is declared before texts_, so the view into it is valid. An empty owned_ keeps the given
// texts.
RootSet::RootSet(std::string owned, std::vector<std::string_view> texts, bool fatal_if_unreadable)
    : owned_(std::move(owned)),
      texts_(owned_.empty() ? std::move(texts) : std::vector<std::string_view>{owned_}),
      fatal_if_unreadable_(fatal_if_unreadable) {}

RootSet::~RootSet() { X509_STORE_free(parsed_.store); }

std::shared_ptr<const RootSet> RootSet::from_pem(std::string_view pem) {
  if (pem.empty()) return nullptr;
  std::shared_ptr<const RootSet> set(new RootSet(std::string(pem), {}, false));
  // Calling store() parses now, turning unreadable PEM into null here rather than a failure at the
  // first handshake.
  if (set->store() == nullptr) return nullptr;
  return set;
}

RootSet::Parsed RootSet::parse(const std::vector<std::string_view>& texts) {
  Parsed parsed{X509_STORE_new(), 0};
  bool sound = parsed.store != nullptr;
  for (const std::string_view text : texts) {
    if (!sound) break;
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    int in_text = 0;
    ERR_clear_error();
    // A null bio skips the loop and is rejected by the check below.
    while (X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) {
      sound = sound && X509_STORE_add_cert(parsed.store, cert) == 1;
      X509_free(cert);
      ++in_text;
    }
    // The reading ends at the text's end ("no start line") and nowhere
    // else: a block cut short or damaged makes the whole set unusable.
    const unsigned long error = ERR_peek_last_error();
    // A text yielding no certificate, such as whitespace alone, also spoils the set.
    sound = sound && bio != nullptr && in_text > 0 &&
            (error == 0 || ERR_GET_REASON(error) == PEM_R_NO_START_LINE);
    ERR_clear_error();
    BIO_free(bio);
    parsed.count += in_text;
  }
  if (!sound) {
    X509_STORE_free(parsed.store);
    return {};
  }
  return parsed;
}

const RootSet::Parsed& RootSet::parsed() const {
  std::call_once(once_, [this] {
    parsed_ = parse(texts_);
    if (parsed_.store == nullptr && fatal_if_unreadable_) shell::fatal("the built-in root certificates do not parse");
  });
  return parsed_;
}

X509_STORE* RootSet::store() const { return parsed().store; }

int RootSet::size() const { return parsed().count; }

Roots builtin_roots() {
  // Never destroyed: handshakes still in flight at exit may use it.
  static const Roots* const instance = new Roots(
      new RootSet({}, std::vector<std::string_view>(kBuiltinRootPem, kBuiltinRootPem + kBuiltinRootPemCount), true));
  return *instance;
}

}  // namespace lumora::probe
