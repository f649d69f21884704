// QuickFIX's side of the quote stream benchmark (see quickfix_peer_reader.h).
#include "bench/quickfix_peer_reader.h"

#include <quickfix/DataDictionary.h>
#include <quickfix/Exceptions.h>
#include <quickfix/FieldConvertors.h>
#include <quickfix/FieldNumbers.h>
#include <quickfix/Message.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace quickfix_peer {

// Turns raw FIX 4.4 incremental refreshes into plain entries through QuickFIX, driven by a data
// dictionary that is either read from a file or taken from the XML text here. The constructor
// loads the dictionary once, and each Read then parses into the one reused message and copies the
// group's fields out, with QuickFIX exceptions turned into a false return and a stored text.
// MDUpdateAction must stay the first field of the group, because QuickFIX takes a group's first
// field as the delimiter that starts the next entry.
const char* IncrementalRefreshDictionary() {
  return R"(<fix type="FIX" major="4" minor="4" servicepack="0">
 <header>
  <field name="BeginString" required="Y"/>
  <field name="BodyLength" required="Y"/>
  <field name="MsgType" required="Y"/>
  <field name="SenderCompID" required="Y"/>
  <field name="TargetCompID" required="Y"/>
  <field name="OnBehalfOfCompID" required="N"/>
  <field name="DeliverToCompID" required="N"/>
  <field name="MsgSeqNum" required="Y"/>
  <field name="SenderSubID" required="N"/>
  <field name="TargetSubID" required="N"/>
  <field name="PossDupFlag" required="N"/>
  <field name="PossResend" required="N"/>
  <field name="SendingTime" required="Y"/>
  <field name="OrigSendingTime" required="N"/>
 </header>
 <messages>
  <message name="MarketDataIncrementalRefresh" msgtype="X" msgcat="app">
   <field name="MDReqID" required="N"/>
   <group name="NoMDEntries" required="Y">
    <field name="MDUpdateAction" required="Y"/>
    <field name="DeleteReason" required="N"/>
    <field name="MDEntryType" required="N"/>
    <field name="MDEntryID" required="N"/>
    <field name="MDEntryRefID" required="N"/>
    <field name="Symbol" required="N"/>
    <field name="SecurityID" required="N"/>
    <field name="SecurityIDSource" required="N"/>
    <field name="SecurityDesc" required="N"/>
    <field name="MDEntryPx" required="N"/>
    <field name="Currency" required="N"/>
    <field name="MDEntrySize" required="N"/>
    <field name="MDEntryDate" required="N"/>
    <field name="MDEntryTime" required="N"/>
    <field name="TickDirection" required="N"/>
    <field name="MDMkt" required="N"/>
    <field name="QuoteCondition" required="N"/>
    <field name="TradeCondition" required="N"/>
    <field name="NumberOfOrders" required="N"/>
    <field name="MDEntryPositionNo" required="N"/>
    <field name="Text" required="N"/>
   </group>
  </message>
 </messages>
 <trailer>
  <field name="SignatureLength" required="N"/>
  <field name="Signature" required="N"/>
  <field name="CheckSum" required="Y"/>
 </trailer>
 <components/>
 <fields>
  <field number="8" name="BeginString" type="STRING"/>
  <field number="9" name="BodyLength" type="LENGTH"/>
  <field number="10" name="CheckSum" type="STRING"/>
  <field number="15" name="Currency" type="CURRENCY"/>
  <field number="22" name="SecurityIDSource" type="STRING"/>
  <field number="34" name="MsgSeqNum" type="SEQNUM"/>
  <field number="35" name="MsgType" type="STRING">
   <value enum="X" description="MARKET_DATA_INCREMENTAL_REFRESH"/>
  </field>
  <field number="43" name="PossDupFlag" type="BOOLEAN"/>
  <field number="48" name="SecurityID" type="STRING"/>
  <field number="49" name="SenderCompID" type="STRING"/>
  <field number="50" name="SenderSubID" type="STRING"/>
  <field number="52" name="SendingTime" type="UTCTIMESTAMP"/>
  <field number="55" name="Symbol" type="STRING"/>
  <field number="56" name="TargetCompID" type="STRING"/>
  <field number="57" name="TargetSubID" type="STRING"/>
  <field number="58" name="Text" type="STRING"/>
  <field number="89" name="Signature" type="DATA"/>
  <field number="93" name="SignatureLength" type="LENGTH"/>
  <field number="97" name="PossResend" type="BOOLEAN"/>
  <field number="107" name="SecurityDesc" type="STRING"/>
  <field number="115" name="OnBehalfOfCompID" type="STRING"/>
  <field number="122" name="OrigSendingTime" type="UTCTIMESTAMP"/>
  <field number="128" name="DeliverToCompID" type="STRING"/>
  <field number="262" name="MDReqID" type="STRING"/>
  <field number="268" name="NoMDEntries" type="NUMINGROUP"/>
  <field number="269" name="MDEntryType" type="CHAR">
   <value enum="0" description="BID"/>
   <value enum="1" description="OFFER"/>
   <value enum="2" description="TRADE"/>
  </field>
  <field number="270" name="MDEntryPx" type="PRICE"/>
  <field number="271" name="MDEntrySize" type="QTY"/>
  <field number="272" name="MDEntryDate" type="UTCDATEONLY"/>
  <field number="273" name="MDEntryTime" type="UTCTIMEONLY"/>
  <field number="274" name="TickDirection" type="CHAR"/>
  <field number="275" name="MDMkt" type="EXCHANGE"/>
  <field number="276" name="QuoteCondition" type="MULTIPLEVALUESTRING"/>
  <field number="277" name="TradeCondition" type="MULTIPLEVALUESTRING"/>
  <field number="278" name="MDEntryID" type="STRING"/>
  <field number="279" name="MDUpdateAction" type="CHAR">
   <value enum="0" description="NEW"/>
   <value enum="1" description="CHANGE"/>
   <value enum="2" description="DELETE"/>
  </field>
  <field number="280" name="MDEntryRefID" type="STRING"/>
  <field number="285" name="DeleteReason" type="CHAR"/>
  <field number="290" name="MDEntryPositionNo" type="INT"/>
  <field number="346" name="NumberOfOrders" type="INT"/>
 </fields>
</fix>
)";
}

// Keeps the QuickFIX types out of the header, so that callers can be compiled under a different
// language standard from this file.
struct IncrementalRefreshReader::Impl {
  // Filled once by the constructor and handed to the parser by each Read.
  FIX::DataDictionary dictionary;
  FIX::Message message;  // reused: setString clears it first
  std::string source;
  // Written only when a Read fails, so it keeps the last failure's text through later successful
  // reads.
  std::string error;
};

namespace {

// Tests by opening the file, not by parsing it. An empty name counts as not readable, which is how
// the default constructor argument leads to the built-in dictionary.
bool Readable(const std::string& file) {
  std::ifstream in(file.c_str());
  return !file.empty() && in.good();
}

// An empty value gives '\0' instead of an index into an empty string.
char FirstChar(const std::string& text) { return text.empty() ? '\0' : text[0]; }

}  // namespace

// The choice rests on readability alone. A file that opens but does not load as a dictionary makes
// QuickFIX throw out of the constructor; there is no fall back to the built-in text at that point.
IncrementalRefreshReader::IncrementalRefreshReader(const std::string& dictionaryFile) : impl_(new Impl) {
  if (Readable(dictionaryFile)) {
    impl_->dictionary.readFromURL(dictionaryFile);
    // Set after the load, so the name is recorded only for a dictionary that was accepted.
    impl_->source = dictionaryFile;
  } else {
    std::istringstream built(IncrementalRefreshDictionary());
    impl_->dictionary.readFromStream(built);
    impl_->source = "built-in FIX 4.4 dictionary";
  }
}

// Defined here because unique_ptr can delete Impl only where its type is complete.
IncrementalRefreshReader::~IncrementalRefreshReader() = default;

// When parsing itself fails, out is untouched. When a field fails later, out already holds the new
// count and the entries read before it, so callers should use out only after a true return.
bool IncrementalRefreshReader::Read(const std::string& raw, MdMessage& out, bool validate) {
  try {
    // The dictionary is what makes the parser gather the repeated tags into groups, which the
    // lookups below depend on.
    impl_->message.setString(raw, validate, &impl_->dictionary);
    const FIX::FieldMap& body = impl_->message;
    // A message without the group gives 0 here, and Read then returns true with no entries filled.
    const std::size_t count = body.groupCount(FIX::FIELD::NoMDEntries);
    // The full count is stored even above kMaxEntries. A message with 6 entries gives count 6 but
    // fills only entries[0] to entries[3], so loops over the result need both bounds. Slots past
    // the count keep what an earlier message left in them.
    out.count = count;
    for (std::size_t i = 0; i < count && i < MdMessage::kMaxEntries; ++i) {
      // QuickFIX numbers groups from 1, so entries[0] comes from group 1.
      const FIX::FieldMap& group = body.getGroupRef(static_cast<int>(i + 1), FIX::FIELD::NoMDEntries);
      MdEntry& entry = out.entries[i];
      // getField throws when the tag is absent. Action, type, price and symbol are therefore
      // needed in each entry that is read, even where the dictionary marks them as not required.
      entry.action = FirstChar(group.getField(FIX::FIELD::MDUpdateAction));
      entry.type = FirstChar(group.getField(FIX::FIELD::MDEntryType));
      // Text that is not a number throws here too and ends the read with false.
      entry.price = FIX::DoubleConvertor::convert(group.getField(FIX::FIELD::MDEntryPx));
      // Size is the one optional field, so its presence is tested first to keep an absent tag from
      // throwing.
      entry.size = group.isSetField(FIX::FIELD::MDEntrySize)
                       ? FIX::DoubleConvertor::convert(group.getField(FIX::FIELD::MDEntrySize))
                       : 0.0;
      const std::string& symbol = group.getField(FIX::FIELD::Symbol);
      // Leaves one byte for the terminator. With the 12-byte buffer, a 4-character symbol is
      // copied whole and a 15-character one is cut to its first 11.
      const std::size_t length = symbol.size() < sizeof entry.symbol ? symbol.size() : sizeof entry.symbol - 1;
      std::memcpy(entry.symbol, symbol.data(), length);
      entry.symbol[length] = '\0';
    }
    return true;
  } catch (const FIX::Exception& failure) {
    impl_->error = failure.what();
  } catch (const std::exception& failure) {
    impl_->error = failure.what();
  }
  return false;
}

const std::string& IncrementalRefreshReader::Source() const { return impl_->source; }
const std::string& IncrementalRefreshReader::LastError() const { return impl_->error; }

}  // namespace quickfix_peer
