/*
 * Checks how replies are read into response records and which message a malformed reply produces.
 * Table rows pair a reply with the record written back or with an error, and expect_reads sends
 * each through both the JSON value reader and the JSON text reader, so the two must agree. Writing
 * back normalizes a record: numeric handles become strings, unknown keys disappear and unset
 * optional fields are left out. Other tests read optional records and lists directly, to pin where
 * null means absent and where it is an error, and run named reply fixtures through the same
 * readers.
 */
#include "fenro_client/api/responses.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wire_testing.h"

namespace fenro {
namespace {

using wire_testing::text_outcome;
using wire_testing::text_round_trip;
using wire_testing::value_outcome;
using wire_testing::value_round_trip;

// One row for expect_reads. A written text that starts with "error: " turns the row from a round
// trip into an expected failure.
struct Case {
  const char* reply;
  const char* written;  // the record written back, or "error: " and the value form's error
};

// Every case is read from a JSON value and from JSON text; text errors carry a position after
// the same message.
template <class T>
void expect_reads(const Case* begin, const Case* end) {
  // T cannot be deduced from the rows, so each caller names the type to read, which may be a
  // record or a list of records.
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->reply);
    EXPECT_EQ(value_round_trip<T>(c->reply), c->written);
    std::string from_text = text_round_trip<T>(c->reply);
    std::string_view want = c->written;
    // The value form must match exactly. For text, " at line " is appended to the wanted message,
    // so "error: missing field `id`" has to be followed at once by a position; a longer message
    // with the same beginning does not pass. The position itself is not compared here, but in the
    // text_outcome checks further down.
    if (want.starts_with("error: ")) {
      EXPECT_TRUE(from_text.starts_with(std::string(want) + " at line ")) << from_text;
    } else {
      EXPECT_EQ(from_text, want);
    }
  }
}

// What a type with nothing but an id and flags is written back as: the five lists appear as []
// even when the reply lacks them, while unset single fields are omitted.
constexpr const char* kEmptyType =
    R"({"elementFlags":[],"flags":0,"id":"t1","localTypeParameters":[],"outerTypeParameters":[],"texts":[],"typeParameters":[]})";

// Null stands for absent in single optional fields such as target, but not in lists: "texts":null
// is an error. Presence of value is kept apart from its content, so false and 0 are written back.
// Handles take strings or non-negative integers, and 42 becomes "42". Flags must fit in 32
// unsigned bits: 4294967295 is read, 4294967296 is refused, and so is 1.0, although it is a whole
// number.
TEST(TypeResponseTest, Records) {
  // A record may also arrive as an array in field order, where symbol is the last of 19 elements.
  // When the array is too short, missing lists take their default and the error gives the position
  // of the first missing element that has none. The five-element row therefore reports length 9:
  // positions 5 to 8 are lists, and position 9 is a single field that an array must spell out,
  // even as null.
  const Case cases[] = {
      {R"({"id":"t1","flags":0})", kEmptyType},
      {R"({"id":42,"flags":1,"symbol":7,"typeParameters":[3,"t4"]})",
       R"({"elementFlags":[],"flags":1,"id":"42","localTypeParameters":[],"outerTypeParameters":[],"symbol":"7","texts":[],"typeParameters":["3","t4"]})"},
      {R"({"id":"t1","flags":0,"value":null,"target":null,"readonly":null,"Id":"x"})", kEmptyType},
      {R"({"id":"t1","flags":0,"value":false})",
       R"({"elementFlags":[],"flags":0,"id":"t1","localTypeParameters":[],"outerTypeParameters":[],"texts":[],"typeParameters":[],"value":false})"},
      {R"({"id":"t1","flags":0,"value":0})",
       R"({"elementFlags":[],"flags":0,"id":"t1","localTypeParameters":[],"outerTypeParameters":[],"texts":[],"typeParameters":[],"value":0})"},
      {R"({"id":"t1","flags":0,"value":""})",
       R"({"elementFlags":[],"flags":0,"id":"t1","localTypeParameters":[],"outerTypeParameters":[],"texts":[],"typeParameters":[],"value":""})"},
      {R"({"id":"t1","flags":4294967295,"objectFlags":4,"fixedLength":-1,"readonly":true,"elementFlags":[1,8],"objectType":1,"indexType":2,"checkType":3,"extendsType":4,"baseType":5,"substConstraint":6,"target":7,"outerTypeParameters":[8],"localTypeParameters":[9],"texts":["A","B"],"value":{"b":1,"a":[2]}})",
       R"({"baseType":"5","checkType":"3","elementFlags":[1,8],"extendsType":"4","fixedLength":-1,"flags":4294967295,"id":"t1","indexType":"2","localTypeParameters":["9"],"objectFlags":4,"objectType":"1","outerTypeParameters":["8"],"readonly":true,"substConstraint":"6","target":"7","texts":["A","B"],"typeParameters":[],"value":{"a":[2],"b":1}})"},
      {R"(["t1",0,null,null,null,[],[],[],[],null,null,null,null,null,null,null,null,["T"],"s"])",
       R"({"elementFlags":[],"flags":0,"id":"t1","localTypeParameters":[],"outerTypeParameters":[],"symbol":"s","texts":["T"],"typeParameters":[]})"},
      {R"({"flags":1})", "error: missing field `id`"},
      {R"({})", "error: missing field `id`"},
      {R"({"Id":"t1","flags":0})", "error: missing field `id`"},
      {R"({"id":"t1"})", "error: missing field `flags`"},
      {R"({"id":null,"flags":0})", "error: invalid type: null, expected a string or non-negative integer handle"},
      {R"({"id":-3,"flags":0})", "error: invalid value: integer `-3`, expected a string or non-negative integer handle"},
      {R"({"id":"t1","flags":0,"texts":null})", "error: invalid type: null, expected a sequence"},
      {R"({"id":"t1","flags":0,"elementFlags":[1,-1]})", "error: invalid value: integer `-1`, expected u32"},
      {R"({"id":"t1","flags":4294967296})", "error: invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"t1","flags":1.0})", "error: invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"t1","flags":0,"readonly":"x"})", "error: invalid type: string \"x\", expected a boolean"},
      {R"({"id":"t1","flags":0,"symbol":-1})",
       "error: invalid value: integer `-1`, expected a string or non-negative integer handle"},
      {R"(["t1",0,null,null,null])", "error: invalid length 9, expected struct TypeResponse with 19 elements"},
      {R"([])", "error: invalid length 0, expected struct TypeResponse with 19 elements"},
      {R"("t1")", "error: invalid type: string \"t1\", expected struct TypeResponse"},
      {"null", "error: invalid type: null, expected struct TypeResponse"},
  };
  expect_reads<TypeResponse>(std::begin(cases), std::end(cases));
}

// The place of the optional decides what null means: around the record, around each element, or
// around the whole list. Each shape accepts null at its own level and rejects it at the other.
TEST(TypeResponseTest, ReplyShapes) {
  // optional record: null is no type
  auto none = record::from_text<std::optional<TypeResponse>>("null");
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  // list of optional records: null elements are absent entries, a null list fails
  using Optionals = std::vector<std::optional<TypeResponse>>;
  auto list = record::from_text<Optionals>(R"([null, {"id":"a","flags":0}])");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_FALSE((*list)[0].has_value());
  EXPECT_EQ((*list)[1]->id.text(), "a");
  EXPECT_EQ(value_outcome<Optionals>("null"), "invalid type: null, expected a sequence");
  // Columns count from 1, and the error is placed at the end of the four-character null.
  EXPECT_EQ(text_outcome<Optionals>("null"), "invalid type: null, expected a sequence at line 1 column 4");
  // optional list of records: null is no list, a null element fails
  using OptionalList = std::optional<std::vector<TypeResponse>>;
  auto absent = record::from_value<OptionalList>(Json(nullptr));
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  // Whitespace around the reply is accepted, and an empty list counts as present, unlike null.
  auto empty = record::from_text<OptionalList>(" [] ");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->has_value() && (*empty)->empty());
  EXPECT_EQ(value_outcome<OptionalList>("[null]"), "invalid type: null, expected struct TypeResponse");
  // One bad element fails the whole list, and the message does not say which element it was.
  EXPECT_EQ(value_outcome<OptionalList>(R"([{"id":"a","flags":0},{"id":"b"}])"), "missing field `flags`");
  EXPECT_EQ(text_outcome<OptionalList>("{}"), "invalid type: map, expected a sequence at line 1 column 2");
  // The record ends at column 20 and a space follows, so column 22 is the second opening brace.
  // Text must hold one JSON value and nothing but whitespace after it.
  EXPECT_EQ(text_outcome<TypeResponse>(R"({"id":"a","flags":0} {})"), "trailing characters at line 1 column 22");
}

TEST(TypeResponseTest, RepliesOfTheRealServer) {
  struct Fixture {
    const char* name;
    const char* written;
  };
  // Handles arrive here as numbers or strings and are written as strings. The reference type 89
  // names 86 as its target, and type 86 names itself, so code that follows target has to expect a
  // type that points to itself.
  const Fixture fixtures[] = {
      {"type_at_position_number",
       R"({"elementFlags":[],"flags":64,"id":"15","localTypeParameters":[],"objectFlags":0,"outerTypeParameters":[],"texts":[],"typeParameters":[]})"},
      {"type_at_position_error_type",
       R"({"elementFlags":[],"flags":1,"id":"5","localTypeParameters":[],"objectFlags":0,"outerTypeParameters":[],"texts":[],"typeParameters":[]})"},
      {"type_at_position_reference",
       R"({"elementFlags":[],"flags":1048576,"id":"89","localTypeParameters":[],"objectFlags":1073741828,"outerTypeParameters":[],"symbol":"1","target":"86","texts":[],"typeParameters":[]})"},
      {"target_of_type",
       R"({"elementFlags":[],"flags":1048576,"id":"86","localTypeParameters":["87"],"objectFlags":5,"outerTypeParameters":[],"symbol":"1","target":"86","texts":[],"typeParameters":["87"]})"},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    std::string reply = wire_testing::reply_fixture(f.name);
    // Stops at an empty fixture, which would otherwise show up as a confusing parse error in both
    // comparisons below.
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(text_round_trip<std::optional<TypeResponse>>(reply), f.written);
    EXPECT_EQ(value_round_trip<std::optional<TypeResponse>>(reply), f.written);
  }
  // "value" holds a literal's value; the extra keys ("freshType", "aliasSymbol", ...) are skipped.
  auto list = record::from_text<std::vector<std::optional<TypeResponse>>>(wire_testing::reply_fixture("types_at_positions"));
  ASSERT_TRUE(list.ok()) << list.error().to_string();
  // The size is asserted first because the checks below index up to element 2.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1]->value, Json("hello"));
  EXPECT_FALSE((*list)[0]->value.has_value());
  EXPECT_EQ((*list)[2]->id.text(), "94");
  // These replies are lists that may be null as a whole, so they are read as an optional list.
  // Here the outer dereference opens the result and the arrow opens the optional.
  const char* optional_lists[] = {"type_arguments", "types_of_type", "base_types"};
  for (const char* name : optional_lists) {
    SCOPED_TRACE(name);
    auto r = record::from_text<std::optional<std::vector<TypeResponse>>>(wire_testing::reply_fixture(name));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_FALSE((*r)->empty());
  }
}

// Shared by three rows that must give the same record: valueDeclaration left out, given as null,
// and the array form. The missing declarations list is written as [].
constexpr const char* kSymbol42 = R"({"checkFlags":0,"declarations":[],"flags":4,"id":"42","name":"x"})";

TEST(SymbolResponseTest, Records) {
  // Declarations are node handles and must be strings, so 5 is refused there although a symbol id
  // of 42 is fine. With several fields missing, the first in record order is reported: a reply
  // without id and name complains about id. The array rows follow the default rule for lists: four
  // elements and five elements both report length 5, since declarations at position 4 may be left
  // off but valueDeclaration at position 5 may not.
  const Case cases[] = {
      {R"({"id":42,"name":"x","flags":4,"checkFlags":0})", kSymbol42},
      {R"({"id":42,"name":"x","flags":4,"checkFlags":0,"valueDeclaration":null})", kSymbol42},
      {R"(["42","x",4,0,[],null])", kSymbol42},
      {R"({"id":"1","name":"a","flags":0,"checkFlags":2,"declarations":["1.2.3.a"],"valueDeclaration":"1.2.3.a"})",
       R"({"checkFlags":2,"declarations":["1.2.3.a"],"flags":0,"id":"1","name":"a","valueDeclaration":"1.2.3.a"})"},
      {R"({"id":1,"name":"x","flags":4,"checkFlags":0,"declarations":null})",
       "error: invalid type: null, expected a sequence"},
      {R"({"id":1,"name":"x","flags":4,"checkFlags":0,"declarations":["a",5]})",
       "error: invalid type: integer `5`, expected a string"},
      {R"({"id":1,"name":"x","flags":4,"checkFlags":0,"valueDeclaration":5})",
       "error: invalid type: integer `5`, expected a string"},
      {R"({"id":1,"name":"x"})", "error: missing field `flags`"},
      {R"({"checkFlags":0,"flags":0})", "error: missing field `id`"},
      {R"({"id":1,"name":null,"flags":0,"checkFlags":0})", "error: invalid type: null, expected a string"},
      {R"(["7","x",1,0])", "error: invalid length 5, expected struct SymbolResponse with 6 elements"},
      {R"(["7","x",1,0,[]])", "error: invalid length 5, expected struct SymbolResponse with 6 elements"},
      {R"(["7","x"])", "error: invalid length 2, expected struct SymbolResponse with 6 elements"},
  };
  expect_reads<SymbolResponse>(std::begin(cases), std::end(cases));
}

TEST(SymbolResponseTest, ReplyShapesAndCopies) {
  using Optionals = std::vector<std::optional<SymbolResponse>>;
  // Same null rules as for types, this time with the mixed list going through the value reader.
  auto list = record::from_value<Optionals>(wire_testing::J(R"([null, {"id":"1","name":"a","flags":0,"checkFlags":0}])"));
  ASSERT_TRUE(list.ok());
  EXPECT_FALSE((*list)[0].has_value());
  EXPECT_EQ((*list)[1]->name, "a");
  EXPECT_EQ(text_outcome<Optionals>("null"), "invalid type: null, expected a sequence at line 1 column 4");
  using OptionalList = std::optional<std::vector<SymbolResponse>>;
  EXPECT_EQ(value_outcome<OptionalList>("null"), "ok");
  EXPECT_EQ(value_outcome<OptionalList>("[null]"), "invalid type: null, expected struct SymbolResponse");

  // Declared outside the block so that it outlives the original, which is destroyed at the closing
  // brace. The copy must own its texts and list; if it merely referred to them, the checks after
  // the block would read freed memory.
  std::optional<SymbolResponse> copy;
  {
    auto original = std::make_unique<SymbolResponse>();
    // The long id, the 100-character name and the 50 declarations are meant to be too big for
    // inline string storage, so a shared buffer would show.
    original->id = SymbolHandle::from("a-symbol-handle-longer-than-inline");
    original->name = std::string(100, 'n');
    for (int i = 0; i < 50; ++i) original->declarations.push_back(NodeHandle::from("1.2.3./a/long/path/to/a/file.ts"));
    copy = *original;
  }
  EXPECT_EQ(copy->id.text(), "a-symbol-handle-longer-than-inline");
  EXPECT_EQ(copy->name, std::string(100, 'n'));
  ASSERT_EQ(copy->declarations.size(), 50u);
  EXPECT_EQ(copy->declarations[49].text(), "1.2.3./a/long/path/to/a/file.ts");
}

TEST(SymbolResponseTest, RepliesOfTheRealServer) {
  // "project" and "parent" are not keys of the record and are skipped.
  const char* answer = R"({"checkFlags":0,"declarations":["22.261./project/src/a.ts"],"flags":2,"id":"4","name":"answer","valueDeclaration":"22.261./project/src/a.ts"})";
  std::string reply = wire_testing::reply_fixture("symbol_at_position");
  EXPECT_EQ(text_round_trip<std::optional<SymbolResponse>>(reply), answer);
  EXPECT_EQ(value_round_trip<std::optional<SymbolResponse>>(reply), answer);
  auto none = record::from_text<std::optional<SymbolResponse>>(wire_testing::reply_fixture("symbol_at_position_none"));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  auto many = record::from_text<std::vector<std::optional<SymbolResponse>>>(wire_testing::reply_fixture("symbols_at_positions"));
  ASSERT_TRUE(many.ok()) << many.error().to_string();
  // One entry per position: the middle one found no symbol and stays as an empty entry, so the
  // results keep their indexes.
  ASSERT_EQ(many->size(), 3u);
  EXPECT_EQ((*many)[0]->name, "Dog");
  EXPECT_FALSE((*many)[1].has_value());
  EXPECT_EQ((*many)[2]->name, "keyed");

  const char* lists[] = {"exports_of_module", "parameters_of_signature"};
  for (const char* name : lists) {
    SCOPED_TRACE(name);
    auto r = record::from_text<std::optional<std::vector<SymbolResponse>>>(wire_testing::reply_fixture(name));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_FALSE((*r)->empty());
  }
  EXPECT_EQ(text_round_trip<std::optional<SymbolResponse>>(wire_testing::reply_fixture("this_parameter_of_signature")),
            R"({"checkFlags":0,"declarations":["207.170./project/src/a.ts"],"flags":1,"id":"12","name":"this","valueDeclaration":"207.170./project/src/a.ts"})");
}

// Signatures are tested as lists, so every reply is wrapped in brackets and a null reply fails as
// a missing sequence, while a null element fails as a missing struct.
TEST(SignatureResponseTest, Lists) {
  // The lists parameters and typeParameters are written even when empty, but the symbol and text
  // lists are dropped when empty, so giving them as [] equals leaving them out. Inner empty lists
  // stay: [[],["string"]] keeps one entry per parameter. Nested symbols follow the symbol rules,
  // and their errors surface unchanged: a thisParameterSymbol without flags fails the entire list.
  const Case cases[] = {
      {R"([{"id":3,"flags":0}])", R"([{"flags":0,"id":"3","parameters":[],"typeParameters":[]}])"},
      {"[]", "[]"},
      {R"([{"id":3,"flags":0,"thisParameter":12,"target":12,"parameterSymbols":[],"parameterTypeTexts":[],"thisParameterTypeTexts":[],"typeParameterDefaultTexts":[],"thisParameterSymbol":null}])",
       R"([{"flags":0,"id":"3","parameters":[],"target":"12","thisParameter":"12","typeParameters":[]}])"},
      {R"([{"id":"s","flags":1,"declaration":"1.2.3.a","typeParameters":[5],"parameters":[6,"p"],"parameterSymbols":[{"id":6,"name":"a","flags":1,"checkFlags":0}],"parameterTypeTexts":[[],["string"]],"thisParameterSymbol":{"id":7,"name":"this","flags":1,"checkFlags":0},"thisParameterTypeTexts":["Dog"],"typeParameterDefaultTexts":["unknown"]}])",
       R"([{"declaration":"1.2.3.a","flags":1,"id":"s","parameterSymbols":[{"checkFlags":0,"declarations":[],"flags":1,"id":"6","name":"a"}],"parameterTypeTexts":[[],["string"]],"parameters":["6","p"],"thisParameterSymbol":{"checkFlags":0,"declarations":[],"flags":1,"id":"7","name":"this"},"thisParameterTypeTexts":["Dog"],"typeParameterDefaultTexts":["unknown"],"typeParameters":["5"]}])"},
      {R"([["3",0,null,[],[],[],[],null,null,[],null]])", R"([{"flags":0,"id":"3","parameters":[],"typeParameters":[]}])"},
      {R"([["3",0,null,[],[],[],[],null,null,[],null,["x"]]])",
       R"([{"flags":0,"id":"3","parameters":[],"typeParameterDefaultTexts":["x"],"typeParameters":[]}])"},
      {R"([{"id":3,"flags":0,"declaration":12}])", "error: invalid type: integer `12`, expected a string"},
      {R"([{"id":3,"flags":0,"parameterSymbols":[null]}])", "error: invalid type: null, expected struct SymbolResponse"},
      {R"([{"id":3,"flags":0},{"id":4,"flags":0,"thisParameterSymbol":{"id":7,"name":"this"}}])",
       "error: missing field `flags`"},
      {R"([null])", "error: invalid type: null, expected struct SignatureResponse"},
      {"null", "error: invalid type: null, expected a sequence"},
      {R"([["3",0]])", "error: invalid length 2, expected struct SignatureResponse with 12 elements"},
      {R"([["3",0,null]])", "error: invalid length 7, expected struct SignatureResponse with 12 elements"},
      {R"([["3",0,null,[],[],[],[]]])", "error: invalid length 7, expected struct SignatureResponse with 12 elements"},
      {R"([["3",0,null,[],[],[],[],null]])", "error: invalid length 8, expected struct SignatureResponse with 12 elements"},
      {R"([["3",0,null,[],[],[],[],null,null]])",
       "error: invalid length 10, expected struct SignatureResponse with 12 elements"},
      {R"([["3",0,null,[],[],[],[],null,null,[]]])",
       "error: invalid length 10, expected struct SignatureResponse with 12 elements"},
  };
  // Short array rows again report the first position without a default. After two elements that is
  // declaration at 2; after three, the four lists at 3 to 6 are skipped and 7 is reported; after
  // nine, the list at 9 is skipped and 10 is reported. Eleven elements are enough, because the
  // twelfth, typeParameterDefaultTexts, is a list.
  expect_reads<std::vector<SignatureResponse>>(std::begin(cases), std::end(cases));
}

TEST(SignatureResponseTest, RepliesOfTheRealServer) {
  // The first reply has a this parameter and no type parameters, the second the reverse. One goes
  // through the text reader and the other through the value reader.
  EXPECT_EQ(text_round_trip<std::vector<SignatureResponse>>(wire_testing::reply_fixture("signatures_this_parameter")),
            R"([{"declaration":"202.263./project/src/a.ts","flags":0,"id":"6","parameters":["11"],"thisParameter":"12","typeParameters":[]}])");
  EXPECT_EQ(value_round_trip<std::vector<SignatureResponse>>(wire_testing::reply_fixture("signatures_generic")),
            R"([{"declaration":"183.263./project/src/a.ts","flags":0,"id":"7","parameters":["13"],"typeParameters":["100"]}])");
}

TEST(ConfigResponseTest, Records) {
  // The options key is required but may hold any JSON, so null is kept and written back, whereas a
  // null raw counts as absent and a raw of false is kept. An empty object reports options, the
  // first field of the record. In array form raw may be left off, so [{},[]] is complete, while
  // [{}] lacks fileNames and reports length 1.
  const Case cases[] = {
      {R"({"options":{},"fileNames":[]})", R"({"fileNames":[],"options":{}})"},
      {R"({"options":null,"fileNames":[],"raw":null})", R"({"fileNames":[],"options":null})"},
      {R"({"options":{},"fileNames":["a"],"raw":false})", R"({"fileNames":["a"],"options":{},"raw":false})"},
      {R"({"options":{},"fileNames":[],"raw":{"z":1,"a":0}})", R"({"fileNames":[],"options":{},"raw":{"a":0,"z":1}})"},
      {R"([{},[]])", R"({"fileNames":[],"options":{}})"},
      {R"([{},[],{}])", R"({"fileNames":[],"options":{},"raw":{}})"},
      {R"([{}])", "error: invalid length 1, expected struct ConfigResponse with 3 elements"},
      {R"({"fileNames":[]})", "error: missing field `options`"},
      {R"({})", "error: missing field `options`"},
      {R"({"options":{}})", "error: missing field `fileNames`"},
      {R"({"options":{},"fileNames":null})", "error: invalid type: null, expected a sequence"},
      {"null", "error: invalid type: null, expected struct ConfigResponse"},
  };
  expect_reads<ConfigResponse>(std::begin(cases), std::end(cases));
  EXPECT_EQ(text_outcome<ConfigResponse>("{\"options\": {},\n \"options\": 1, \"fileNames\": []}"),
            "duplicate field `options` at line 2 column 11");
  EXPECT_EQ(text_round_trip<ConfigResponse>(wire_testing::reply_fixture("parse_config_file")),
            R"({"fileNames":["/project/src/a.ts","/project/src/b.ts"],"options":{"configFilePath":"/project/tsconfig.json","lib":["lib.es2022.d.ts"],"module":99,"noEmit":true,"strict":true,"target":9}})");
}

TEST(InitializeResponseTest, Records) {
  // Both fields are required and neither is converted: 1 is not taken for true. The array form
  // follows record order, with the boolean first, although the written object puts
  // currentDirectory first because its keys are sorted.
  const Case cases[] = {
      {R"({"useCaseSensitiveFileNames":false,"currentDirectory":""})",
       R"({"currentDirectory":"","useCaseSensitiveFileNames":false})"},
      {R"([true,"/p"])", R"({"currentDirectory":"/p","useCaseSensitiveFileNames":true})"},
      {R"([true])", "error: invalid length 1, expected struct InitializeResponse with 2 elements"},
      {R"({})", "error: missing field `useCaseSensitiveFileNames`"},
      {R"({"useCaseSensitiveFileNames":1,"currentDirectory":""})",
       "error: invalid type: integer `1`, expected a boolean"},
      {"null", "error: invalid type: null, expected struct InitializeResponse"},
  };
  expect_reads<InitializeResponse>(std::begin(cases), std::end(cases));
  EXPECT_EQ(text_round_trip<InitializeResponse>(wire_testing::reply_fixture("initialize")),
            R"({"currentDirectory":"/project","useCaseSensitiveFileNames":true})");
}

}  // namespace
}  // namespace fenro
