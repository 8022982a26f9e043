// The page the reference program serves: bytes exported from the product's
// context at build time (bench_export_page).
#pragma once

struct ReferenceAsset {
  const char* path;          // "/index.html"
  const char* content_type;  // as the product sends it
  const char* csp;           // the policy sent with the page; "" for others
  const unsigned char* body;
  unsigned long size;
};

extern const ReferenceAsset kReferenceAssets[];
extern const unsigned kReferenceAssetCount;
