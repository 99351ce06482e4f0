/*
 * Checks how requests are turned into JSON: which handle texts become numbers and which methods
 * gain an objectId. Request records go through driver::serialize_api_params and the dumped text is
 * compared whole, while the two underlying rewrites are also run directly on parsed JSON, encoding
 * first and mirroring second. A last test looks up the key each relation method mirrors. Expected
 * texts list object keys in alphabetical order, because that is how dump writes them.
 */
#include <gtest/gtest.h>

#include <string>

#include "fenro_client/api/driver.h"
#include "fenro_client/api/requests_core.h"
#include "fenro_client/api/requests_symbols.h"
#include "fenro_client/api/requests_types.h"
#include "wire_testing.h"

namespace fenro {
namespace {

// A failure is folded into the returned text, so a request that cannot be serialized shows up as a
// mismatch against the wanted JSON instead of a dereferenced error.
template <class R>
std::string params(std::string_view method, const R& request) {
  auto r = driver::serialize_api_params(method, request);
  if (!r.ok()) return "error: " + r.error().to_string();
  return r->dump();
}

SymbolHandle sym(std::string_view t) { return SymbolHandle::from(t); }
// Reads the handle from a JSON string through the record reader and takes value() without looking
// at ok(), so pass texts the reader accepts, such as "6" or "s6".
SignatureHandle sig(std::string_view t) {
  return std::move(record::from_value<SignatureHandle>(Json(std::string(t)))).value();
}

TEST(RequestParamsTest, EveryRecordWritesItsWireForm) {
  auto snap = SnapshotHandle::from("12");
  auto proj = ProjectHandle::from("/p/tsconfig.json");
  auto file = DocumentIdentifier::file_name("/p/a.ts");
  struct Case {
    std::string got;
    const char* want;
  };
  // Neighbouring rows differ in one point. Unset optionals are left out, but flags 0 is written
  // because it is set. In release the snapshot "3" turns into 3 while handle keeps its text, and
  // the property name "42" stays text too. getTypeArguments and getTargetOfType send the same
  // record, yet the second gains objectId 17, so the method name decides. Signature "6" is
  // mirrored and "s6" is not, as it never became a number. Empty batches are written as [].
  const Case cases[] = {
      {params("getTypeAtPosition", SymbolAtPositionRequest{snap, proj, file, 5}),
       R"({"file":"/p/a.ts","position":5,"project":"/p/tsconfig.json","snapshot":12})"},
      {params("getSymbolAtPosition", SymbolAtPositionRequest{snap, proj, DocumentIdentifier::uri("file:///p/a.ts"), 0}),
       R"({"file":{"uri":"file:///p/a.ts"},"position":0,"project":"/p/tsconfig.json","snapshot":12})"},
      {params("release", ReleaseRequest{"3", SnapshotHandle::from("3")}), R"({"handle":"3","snapshot":3})"},
      {params("typeToString", TypeNodeRequest{snap, proj, TypeHandle::from("15"), std::nullopt, std::nullopt}),
       R"({"project":"/p/tsconfig.json","snapshot":12,"type":15})"},
      {params("typeToString", TypeNodeRequest{snap, proj, TypeHandle::from("15"), NodeHandle::from("1.2.3.a"), 0}),
       R"({"flags":0,"location":"1.2.3.a","project":"/p/tsconfig.json","snapshot":12,"type":15})"},
      {params("getStringType", IntrinsicTypeRequest{snap, proj}), R"({"project":"/p/tsconfig.json","snapshot":12})"},
      {params("parseConfigFile", ParseConfigFileRequest{DocumentIdentifier::file_name("/p/tsconfig.json")}),
       R"({"file":"/p/tsconfig.json"})"},
      {params("getSourceFile", SnapshotProjectFileRequest{snap, proj, file}),
       R"({"file":"/p/a.ts","project":"/p/tsconfig.json","snapshot":12})"},
      {params("getPropertyOfType", PropertyOfTypeRequest{snap, proj, TypeHandle::from("9"), "42"}),
       R"({"name":"42","project":"/p/tsconfig.json","snapshot":12,"type":9})"},
      {params("getSignaturesOfType", SignatureOfTypeRequest{snap, proj, TypeHandle::from("9"), -1}),
       R"({"kind":-1,"project":"/p/tsconfig.json","snapshot":12,"type":9})"},
      {params("isTypeAssignableTo", TypeAssignabilityRequest{snap, proj, TypeHandle::from("1"), TypeHandle::from("t2")}),
       R"({"project":"/p/tsconfig.json","snapshot":12,"source":1,"target":"t2"})"},
      {params("getSymbolOfType", TypeOnlyRequest{snap, TypeHandle::from("0")}), R"({"objectId":0,"snapshot":12,"type":0})"},
      {params("getTypesOfSymbols", SymbolBatchRequest{snap, proj, {sym("4"), sym("s5")}}),
       R"({"project":"/p/tsconfig.json","snapshot":12,"symbols":[4,"s5"]})"},
      {params("getTypesOfSymbols", SymbolBatchRequest{snap, proj, {}}),
       R"({"project":"/p/tsconfig.json","snapshot":12,"symbols":[]})"},
      {params("getTypeArguments", TypeProjectRequest{SnapshotHandle::from("3"), ProjectHandle::from("p1"), TypeHandle::from("17")}),
       R"({"project":"p1","snapshot":3,"type":17})"},
      {params("getTargetOfType", TypeProjectRequest{SnapshotHandle::from("3"), ProjectHandle::from("p1"), TypeHandle::from("17")}),
       R"({"objectId":17,"project":"p1","snapshot":3,"type":17})"},
      {params("getTypesAtPositions", PositionBatchRequest{snap, proj, file, {}}),
       R"({"file":"/p/a.ts","positions":[],"project":"/p/tsconfig.json","snapshot":12})"},
      {params("getSymbolsAtPositions", PositionBatchRequest{snap, proj, file, {60, 0}}),
       R"({"file":"/p/a.ts","positions":[60,0],"project":"/p/tsconfig.json","snapshot":12})"},
      {params("getParametersOfSignature", SignatureOnlyRequest{snap, proj, sig("6")}),
       R"({"objectId":6,"project":"/p/tsconfig.json","signature":6,"snapshot":12})"},
      {params("getReturnTypeOfSignature", SignatureOnlyRequest{snap, proj, sig("s6")}),
       R"({"project":"/p/tsconfig.json","signature":"s6","snapshot":12})"},
      {params("getExportsOfModule", SymbolProjectRequest{snap, proj, sym("8")}),
       R"({"project":"/p/tsconfig.json","snapshot":12,"symbol":8})"},
      {params("updateSnapshot", UpdateSnapshotRequest{}), R"({})"},
  };
  // The requests were already serialized while the table was built; this loop just compares text.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(RequestParamsTest, OnlyCanonicalDigitTextsBecomeNumbers) {
  auto proj = ProjectHandle::from("77");
  // Each text must survive unchanged: leading zeros, signs, exponents, spaces and trailing letters
  // would not come back the same from a number. The last one is 2^64, one more than an unsigned
  // 64-bit integer can hold.
  const char* stay[] = {"012", "00", "", "+5", "-1", "1e3", " 1", "1 ", "5a", "18446744073709551616"};
  for (const char* text : stay) {
    SCOPED_TRACE(text);
    auto p = driver::serialize_api_params("getTypeArguments",
                                          TypeProjectRequest{SnapshotHandle::from(text), proj, TypeHandle::from(text)});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ((*p)["snapshot"], Json(text));
    EXPECT_EQ((*p)["type"], Json(text));
    EXPECT_EQ((*p)["project"], Json("77"));  // never a number
  }
  // The accepted ends of the range: a lone "0" has no superfluous zero, and 2^64 - 1 is the
  // largest value that fits.
  auto p = driver::serialize_api_params("getTypeArguments", TypeProjectRequest{SnapshotHandle::from("0"), proj,
                                                                               TypeHandle::from("18446744073709551615")});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ((*p)["snapshot"], Json(0u));
  EXPECT_EQ((*p)["type"], Json(std::uint64_t{18446744073709551615u}));
}

TEST(NumericHandleEncodingTest, RewritesOnlyUnderHandleKeysAtAnyDepth) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The nearest object key decides, and arrays pass it down: under types, both "1" and the nested
  // ["7"] are rewritten, while "02" stays. Objects inside arrays are judged by their own keys, so
  // the symbol below a and b is still found. Strings under other keys, such as list or project,
  // and a bare "5" with no key keep their text. Values that are not strings pass through as they
  // are.
  const Case cases[] = {
      {R"({"types":["1","x","02",["7"]]})", R"({"types":[1,"x","02",[7]]})"},
      {R"({"project":"1","file":"2","handle":"3","objectId":"4","name":"5","location":"6","positions":["7"]})",
       R"({"file":"2","handle":"3","location":"6","name":"5","objectId":"4","positions":["7"],"project":"1"})"},
      {R"({"a":{"b":[{"symbol":"5","symbols":["6",{"type":"7"}]}]}})",
       R"({"a":{"b":[{"symbol":5,"symbols":[6,{"type":7}]}]}})"},
      {R"({"list":["1","2"]})", R"({"list":["1","2"]})"},
      {R"([{"snapshot":"1"},{"signature":"2","signatures":["3"]}])", R"([{"snapshot":1},{"signature":2,"signatures":[3]}])"},
      {R"("5")", R"("5")"},
      {R"({"source":5,"target":-1,"type":1.5,"snapshot":null,"symbol":true})",
       R"({"snapshot":null,"source":5,"symbol":true,"target":-1,"type":1.5})"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Json v = Json::parse(c.in);
    driver::encode_numeric_api_handles(v);
    EXPECT_EQ(v.dump(), c.out);
  }
}

TEST(ObjectIdMirrorTest, OnlyRelationMethodsWithANumericSourceHandle) {
  struct Case {
    const char* method;
    const char* in;
    const char* out;
  };
  // A copy needs a relation method, an object at the root, a source that is a non-negative integer
  // after encoding, and no objectId yet; an existing "x" is kept. The source key is fixed per
  // method: getTargetOfSignature copies 3 from signature and ignores type 4. With an array at the
  // root the inner type still becomes 1 but nothing is mirrored. Method names are matched with
  // case, so gettypesoftype gets no copy.
  const Case cases[] = {
      {"getTypesOfType", R"({"type":"42"})", R"({"objectId":42,"type":42})"},
      {"getTypesOfType", R"({"type":"42","objectId":"x"})", R"({"objectId":"x","type":42})"},
      {"getTypesOfType", R"({"type":"t42"})", R"({"type":"t42"})"},
      {"getTypesOfType", R"({"symbol":"4"})", R"({"symbol":4})"},  // no fallback to another key
      {"getTypesOfType", R"({"type":-1})", R"({"type":-1})"},
      {"getTypesOfType", R"({"type":1.5})", R"({"type":1.5})"},
      {"getTypesOfType", R"({})", R"({})"},
      {"getTypesOfType", R"([{"type":"1"}])", R"([{"type":1}])"},
      {"getTargetOfSignature", R"({"signature":"3","type":"4"})", R"({"objectId":3,"signature":3,"type":4})"},
      {"getParentOfSymbol", R"({"symbol":"5"})", R"({"objectId":5,"symbol":5})"},
      {"getSymbolOfType", R"({"type":"0"})", R"({"objectId":0,"type":0})"},
      {"getTypeArguments", R"({"type":"1"})", R"({"type":1})"},
      {"getBaseTypes", R"({"type":"1"})", R"({"type":1})"},
      {"getTypeOfSymbol", R"({"symbol":"1"})", R"({"symbol":1})"},
      {"gettypesoftype", R"({"type":"1"})", R"({"type":1})"},
      {"initialize", "null", "null"},
  };
  for (const auto& c : cases) {
    // Several methods share the same input, so the trace needs both to identify a row.
    SCOPED_TRACE(std::string(c.method) + " " + c.in);
    Json v = Json::parse(c.in);
    // Encoding has to come first: it turns "42" into 42, and the mirror then copies that number. A
    // source that is still text, like "t42", gets no objectId, and encoding leaves the objectId
    // key itself alone.
    driver::encode_numeric_api_handles(v);
    driver::mirror_object_relation_handles(c.method, v);
    EXPECT_EQ(v.dump(), c.out);
  }
}

TEST(ObjectIdMirrorTest, EveryRelationMethodMirrorsItsSourceKey) {
  // The source is what the method is asked about, not what it returns, so getSymbolOfType and
  // getAliasSymbolOfType belong with the type methods.
  const char* type_methods[] = {
      "getReducedType", "getTypesOfType", "getApparentType", "getSymbolOfType", "getTargetOfType", "getBaseTypeOfType",
      "getCheckTypeOfType", "getFreshTypeOfType", "getIndexTypeOfType", "getNonNullableType", "getConstraintOfType",
      "getObjectTypeOfType", "getAliasSymbolOfType", "getExtendsTypeOfType", "getRegularTypeOfType",
      "getTypeParametersOfType", "getAliasTypeArgumentsOfType", "getApparentPropertiesOfType",
      "getDefaultFromTypeParameter", "getConstraintOfTypeParameter", "getLocalTypeParametersOfType",
      "getOuterTypeParametersOfType", "getTrueTypeOfConditionalType", "getFalseTypeOfConditionalType"};
  const char* symbol_methods[] = {"getParentOfSymbol", "getExportsOfSymbol", "getMembersOfSymbol",
                                  "getExportSymbolOfSymbol"};
  const char* signature_methods[] = {"getTargetOfSignature", "getParametersOfSignature", "getReturnTypeOfSignature",
                                     "getThisParameterOfSignature", "getTypeParametersOfSignature"};
  for (const char* m : type_methods) EXPECT_EQ(driver::relation_source_key(m), "type") << m;
  for (const char* m : symbol_methods) EXPECT_EQ(driver::relation_source_key(m), "symbol") << m;
  for (const char* m : signature_methods) EXPECT_EQ(driver::relation_source_key(m), "signature") << m;
}

}  // namespace
}  // namespace fenro
