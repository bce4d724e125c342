#!/usr/bin/env python3
"""Writes a synthetic iPhone message database for benchmarking the exporter.

Standard library only; the same --seed, --messages and --date-unit always
give the same rows.
"""

import argparse
import math
import os
import random
import sqlite3
import sys
import time

# 2015-01-01 00:00:00 UTC in seconds since 2001-01-01 00:00:00 UTC.
START_2015 = 441763200
SPAN_SECONDS = 8 * 365 * 86400 + 2 * 86400

HANDLE_COUNT = 300
GROUP_CHAT_COUNT = 40
HANDLELESS_CHAT_COUNT = 3

ROWS_PER_MESSAGE = 1.3
NO_CHAT_SHARE = 0.03
HANDLELESS_CHAT_SHARE = 0.005
NULL_TEXT_SHARE = 0.02
ATTACHMENT_SHARE = 0.04
LONG_TEXT_SHARE = 0.004
SENT_SHARE = 0.4

SCHEMA = """
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));
CREATE TABLE handle (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,
  id TEXT NOT NULL,
  country TEXT,
  service TEXT NOT NULL,
  uncanonicalized_id TEXT,
  person_centric_id TEXT,
  UNIQUE (id, service)
);
CREATE TABLE chat (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  guid TEXT UNIQUE NOT NULL,
  style INTEGER,
  state INTEGER,
  account_id TEXT,
  properties BLOB,
  chat_identifier TEXT,
  service_name TEXT,
  room_name TEXT,
  account_login TEXT,
  is_archived INTEGER DEFAULT 0,
  last_addressed_handle TEXT,
  display_name TEXT,
  group_id TEXT,
  is_filtered INTEGER DEFAULT 0,
  successful_query INTEGER
);
CREATE TABLE message (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  guid TEXT UNIQUE NOT NULL,
  text TEXT,
  replace INTEGER DEFAULT 0,
  service_center TEXT,
  handle_id INTEGER DEFAULT 0,
  subject TEXT,
  country TEXT,
  attributedBody BLOB,
  version INTEGER DEFAULT 0,
  type INTEGER DEFAULT 0,
  service TEXT,
  account TEXT,
  account_guid TEXT,
  error INTEGER DEFAULT 0,
  date INTEGER,
  date_read INTEGER,
  date_delivered INTEGER,
  is_delivered INTEGER DEFAULT 0,
  is_finished INTEGER DEFAULT 0,
  is_emote INTEGER DEFAULT 0,
  is_from_me INTEGER DEFAULT 0,
  is_empty INTEGER DEFAULT 0,
  is_delayed INTEGER DEFAULT 0,
  is_auto_reply INTEGER DEFAULT 0,
  is_prepared INTEGER DEFAULT 0,
  is_read INTEGER DEFAULT 0,
  is_system_message INTEGER DEFAULT 0,
  is_sent INTEGER DEFAULT 0,
  has_dd_results INTEGER DEFAULT 0,
  is_service_message INTEGER DEFAULT 0,
  is_forward INTEGER DEFAULT 0,
  was_downgraded INTEGER DEFAULT 0,
  is_archive INTEGER DEFAULT 0,
  cache_has_attachments INTEGER DEFAULT 0,
  cache_roomnames TEXT,
  was_data_detected INTEGER DEFAULT 0,
  was_deduplicated INTEGER DEFAULT 0,
  is_audio_message INTEGER DEFAULT 0,
  is_played INTEGER DEFAULT 0,
  date_played INTEGER,
  item_type INTEGER DEFAULT 0,
  other_handle INTEGER DEFAULT 0,
  group_title TEXT,
  group_action_type INTEGER DEFAULT 0,
  share_status INTEGER DEFAULT 0,
  share_direction INTEGER DEFAULT 0,
  is_expirable INTEGER DEFAULT 0,
  expire_state INTEGER DEFAULT 0,
  message_action_type INTEGER DEFAULT 0,
  message_source INTEGER DEFAULT 0
);
CREATE TABLE chat_handle_join (
  chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE,
  UNIQUE (chat_id, handle_id)
);
CREATE TABLE chat_message_join (
  chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  PRIMARY KEY (chat_id, message_id)
);
"""

# Built after the bulk load, which is much faster than keeping them current.
INDEXES = """
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join (message_id);
CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join (handle_id);
CREATE INDEX message_idx_handle ON message (handle_id, date);
CREATE INDEX message_idx_is_read ON message (is_read, is_from_me, is_finished);
"""

WORDS = (
    "ok yes no sure thanks thx lol haha omg wait what when where why how who "
    "I you we they he she it me us them my your our the a an and or but so "
    "if then to of in on at for with from by about after before just really "
    "very too also still already maybe probably definitely tomorrow today "
    "tonight yesterday morning afternoon evening later soon now again home "
    "work office school dinner lunch breakfast coffee beer movie game train "
    "bus car flight airport meeting call phone text message email picture "
    "photo video link address ticket party weekend Monday Tuesday Wednesday "
    "Thursday Friday Saturday Sunday love miss see meet come go get take "
    "bring send call check think know need want like have be do make leave "
    "arrive running late sorry great cool nice awesome perfect fine good bad "
    "tired hungry busy free happy birthday congrats please let me know "
    "on my way be there in 5 min 10 15 20 minutes hours o'clock pm am "
    "Café naïve résumé Zürich Straße über señor jalapeño façade "
    "😀 😂 ❤️ 👍 🎉 🙏 😊 😢 🔥 ✅ 中文 日本語 Привет Ελλάδα"
).split()

FIRST_NAMES = (
    "anna ben carla david emma felix greta hugo ines jonas katja lars mia "
    "noah olga paul rosa sam tara uwe vera walt xena yusuf zoe alex chris "
    "dana eli finn gina hana ivan jill kai lena max nina omar pia quinn"
).split()
MAIL_DOMAINS = ("example.com", "example.org", "example.net", "mail.example.com")
AREA_CODES = (202, 212, 303, 312, 415, 503, 512, 617, 702, 808, 206, 305)


def uuid_text(rng):
    # An Apple-style upper-case GUID.
    h = "%032X" % rng.getrandbits(128)
    return "%s-%s-%s-%s-%s" % (h[:8], h[8:12], h[12:16], h[16:20], h[20:])


def make_handles(rng):
    """Returns [(rowid, id, country, service, uncanonicalized_id)]."""
    seen = set()
    handles = []
    while len(handles) < HANDLE_COUNT:
        kind = rng.random()
        country = "us"
        if kind < 0.62:
            # Fictional North American numbers (555-01xx).
            ident = "+1%d55501%02d" % (rng.choice(AREA_CODES), rng.randrange(100))
        elif kind < 0.72:
            # Written with blanks, as some address books keep them.
            ident = "+1 %d 555 01%02d" % (rng.choice(AREA_CODES), rng.randrange(100))
        elif kind < 0.80:
            # UK numbers from the range kept free for fiction.
            ident = "+44 7700 900%03d" % rng.randrange(1000)
            country = "gb"
        else:
            ident = "%s%s%d@%s" % (rng.choice(FIRST_NAMES), rng.choice(("", ".", "_")),
                                   rng.randrange(1000), rng.choice(MAIL_DOMAINS))
        if ident in seen:
            continue
        seen.add(ident)
        service = "iMessage" if "@" in ident or rng.random() < 0.7 else "SMS"
        uncanonical = ident.replace(" ", "") if rng.random() < 0.3 else None
        handles.append((len(handles) + 1, ident, country, service, uncanonical))
    return handles


def make_chats(rng, handles):
    """Returns (chat rows, chat_handle_join rows, one-to-one chat ids, group chat
    ids with their sizes, handle-less chat ids, service per chat id)."""
    chats, joins, services = [], [], {}
    one_to_one, groups, handleless = [], [], []

    def add_chat(style, ident, service, room, display):
        rowid = len(chats) + 1
        sep = "-" if style == 45 else "+"
        chats.append((rowid, "%s;%s;%s" % (service, sep, ident), style, 3,
                      uuid_text(rng), None, ident, service, room,
                      "E:owner@example.com", 0, None, display, uuid_text(rng), 0, 1))
        services[rowid] = service
        return rowid

    for hid, ident, _, service, _ in handles:
        cid = add_chat(45, ident, service, None, None)
        joins.append((cid, hid))
        one_to_one.append(cid)
    # Smaller groups are the common ones.
    sizes = rng.choices(range(3, 9), weights=(30, 25, 18, 12, 9, 6), k=GROUP_CHAT_COUNT)
    for size in sizes:
        room = "chat%d" % rng.randrange(10**17, 10**18)
        display = rng.choice((None, None, "Family", "Team", "Trip planning", "Book club"))
        cid = add_chat(43, room, "iMessage", room, display)
        for hid in sorted(rng.sample(range(1, len(handles) + 1), size)):
            joins.append((cid, hid))
        groups.append((cid, size))
    # Chats whose members have all left: messages there have no handle.
    for _ in range(HANDLELESS_CHAT_COUNT):
        room = "chat%d" % rng.randrange(10**17, 10**18)
        handleless.append(add_chat(43, room, "iMessage", room, None))
    return chats, joins, one_to_one, groups, handleless, services


def make_corpus(rng):
    """A long run of words to cut texts from, with a few line breaks."""
    parts = []
    for word in rng.choices(WORDS, k=200000):
        parts.append(word)
        parts.append("\n" if rng.random() < 0.006 else " ")
    return "".join(parts)


def text_lengths(rng):
    # Log-normal, median near 40 bytes, with a rare tail of a few KB.
    mu = math.log(38)
    while True:
        if rng.random() < LONG_TEXT_SHARE:
            yield rng.randrange(1000, 6000)
        else:
            yield min(int(rng.lognormvariate(mu, 0.85)) + 1, 4000)


def new_database(path):
    """An empty database at `path` with the tables, in a transaction that
    nothing slows down: no journal, no waiting for the disk."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    db.execute("PRAGMA cache_size=-262144")
    db.execute("PRAGMA temp_store=MEMORY")
    db.execute("BEGIN")
    for statement in SCHEMA.split(";"):
        if statement.strip():
            db.execute(statement)
    return db


def finish_database(db):
    """Indexes the rows, commits and closes."""
    for statement in INDEXES.split(";"):
        if statement.strip():
            db.execute(statement)
    db.execute("COMMIT")
    # Leave an ordinary rollback-journal database behind.
    db.execute("PRAGMA journal_mode=DELETE")
    db.close()


def generate(path, count, unit, seed):
    rng = random.Random(seed)
    scale = 1_000_000_000 if unit == "nanoseconds" else 1

    handles = make_handles(rng)
    chats, chat_handles, one_to_one, groups, handleless, chat_service = make_chats(rng, handles)
    members = {}
    for cid, hid in chat_handles:
        members.setdefault(cid, []).append(hid)

    # Activity: a few contacts and groups carry most of the traffic.
    one_weights = [1.0 / (i + 1) ** 0.9 for i in range(len(one_to_one))]
    rng.shuffle(one_weights)
    group_weights = [1.0 / (i + 1) ** 0.8 for i in range(len(groups))]
    rng.shuffle(group_weights)
    mean_size = sum(w * s for w, (_, s) in zip(group_weights, groups)) / sum(group_weights)
    # Share of messages in groups so that the query yields ROWS_PER_MESSAGE.
    group_share = (ROWS_PER_MESSAGE - 1 + NO_CHAT_SHARE + HANDLELESS_CHAT_SHARE) / (mean_size - 1)
    group_ids = [cid for cid, _ in groups]

    corpus = make_corpus(rng)
    corpus_len = len(corpus) - 7000
    lengths = text_lengths(rng)

    # Conversations come in bursts; the pause between bursts spreads them
    # over about eight years.
    burst_extra = 5.0  # messages after the first, before flooring
    in_burst_gap = 90.0
    mean_burst_length = 1 + 1 / math.expm1(1 / burst_extra)
    pauses = max(1.0, count / mean_burst_length - 1)
    pause_mean = max(1.0, (SPAN_SECONDS - count * in_burst_gap) / pauses)

    db = new_database(path)
    db.executemany("INSERT INTO _SqliteDatabaseProperties VALUES (?, ?)",
                   [("counter_in_all", str(count)), ("_ClientVersion", "14006")])
    db.executemany("INSERT INTO handle VALUES (?, ?, ?, ?, ?, NULL)", handles)
    db.executemany("INSERT INTO chat VALUES (%s)" % ",".join("?" * 16), chats)
    db.executemany("INSERT INTO chat_handle_join VALUES (?, ?)", chat_handles)

    message_sql = ("INSERT INTO message (ROWID, guid, text, handle_id, service, account, "
                   "account_guid, date, date_read, date_delivered, is_delivered, is_finished, "
                   "is_from_me, is_read, is_sent, cache_has_attachments, cache_roomnames, "
                   "was_data_detected) VALUES (%s)" % ",".join("?" * 18))
    join_sql = "INSERT INTO chat_message_join VALUES (?, ?)"

    random_ = rng.random
    expovariate = rng.expovariate
    randrange = rng.randrange
    choice = rng.choice
    choices = rng.choices

    now = float(START_2015)
    rowid = 0
    left_in_burst = 0
    chat = None
    chat_members = ()
    service = "iMessage"
    room = None
    batch, join_batch = [], []
    for _ in range(count):
        if left_in_burst == 0:
            if rowid:
                now += expovariate(1.0 / pause_mean)
            left_in_burst = 1 + int(expovariate(1.0 / burst_extra))
            r = random_()
            if r < NO_CHAT_SHARE:
                chat = None
            elif r < NO_CHAT_SHARE + HANDLELESS_CHAT_SHARE:
                chat = choice(handleless)
            elif r < NO_CHAT_SHARE + HANDLELESS_CHAT_SHARE + group_share:
                chat = choices(group_ids, weights=group_weights)[0]
            else:
                chat = choices(one_to_one, weights=one_weights)[0]
            chat_members = members.get(chat, ()) if chat else ()
            service = chat_service[chat] if chat else "SMS"
            room = chats[chat - 1][8] if chat else None
        else:
            now += expovariate(1.0 / in_burst_gap)
        left_in_burst -= 1

        # Deleted messages leave holes in the row ids.
        rowid += 2 if random_() < 0.01 else 1
        date = int(now)
        from_me = 1 if random_() < SENT_SHARE else 0
        sender = 0 if from_me or not chat_members else choice(chat_members)

        r = random_()
        attachments = 0
        if r < NULL_TEXT_SHARE:
            text = None
        else:
            start = randrange(corpus_len)
            start = corpus.find(" ", start) + 1
            end = start + next(lengths)
            text = corpus[start:end].rstrip()
            if r < NULL_TEXT_SHARE + ATTACHMENT_SHARE:
                # An attachment sits in the text as U+FFFC.
                attachments = 1
                text = "\ufffc" if random_() < 0.5 else text + " \ufffc"
            elif not text:
                text = "ok"

        if from_me:
            date_read = 0
            date_delivered = date + randrange(1, 20)
            is_read = 1
        else:
            date_read = date + randrange(5, 3600) if random_() < 0.9 else 0
            date_delivered = 0
            is_read = 1 if date_read else 0
        batch.append((
            rowid, uuid_text(rng), text, sender,
            service, "E:owner@example.com", "A1B2C3D4-0000-4000-8000-000000000001",
            date * scale, date_read * scale, date_delivered * scale, 1, 1, from_me,
            is_read, from_me, attachments, room, 1))
        if chat:
            join_batch.append((chat, rowid))
        if len(batch) >= 50000:
            db.executemany(message_sql, batch)
            db.executemany(join_sql, join_batch)
            batch, join_batch = [], []
    if batch:
        db.executemany(message_sql, batch)
        db.executemany(join_sql, join_batch)

    finish_database(db)


def colliding_handles(count):
    """Handles of 16 bytes whose std::hash values (libstdc++'s hash of bytes)
    are all the same: the hash mixes each 8-byte block by a bijection and
    folds it into its state by xor and multiply, so for any first block a
    second one brings the state to one chosen value."""
    mask = (1 << 64) - 1
    mul = 0xC6A4A7935BD1E995
    inverse = pow(mul, -1, 1 << 64)
    start = 0xC70F6907 ^ (16 * mul & mask)

    def shift_mix(v):
        return v ^ (v >> 47)

    def mix(block):
        return shift_mix(block * mul & mask) * mul & mask

    def unmix(mixed):
        return shift_mix(mixed * inverse & mask) * inverse & mask

    handles, n = [], 0
    while len(handles) < count:
        first = b"%08x" % n
        n += 1
        state = (start ^ mix(int.from_bytes(first, "little"))) * mul & mask
        handle = first + unmix(0x5EED5EED5EED5EED ^ state).to_bytes(8, "little")
        # The exporter cuts a handle at a zero byte and drops its blanks.
        if b"\0" not in handle and b" " not in handle:
            handles.append(handle)
    return handles


def generate_colliding(path, count):
    """One message in a chat of its own for each of `count` colliding handles."""
    db = new_database(path)
    for rowid, handle in enumerate(colliding_handles(count), 1):
        db.execute("INSERT INTO handle (ROWID, id, service) VALUES (?, CAST(? AS TEXT), 'SMS')",
                   (rowid, handle))
        db.execute("INSERT INTO chat_handle_join VALUES (?, ?)", (rowid, rowid))
        db.execute("INSERT INTO message (ROWID, guid, text, date, is_from_me) VALUES (?, ?, ?, ?, 0)",
                   (rowid, "%032X" % rowid, "message %d" % rowid, START_2015 + 60 * rowid))
        db.execute("INSERT INTO chat_message_join VALUES (?, ?)", (rowid, rowid))
    finish_database(db)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--messages", type=int, default=100000)
    parser.add_argument("--date-unit", choices=("seconds", "nanoseconds"), default="seconds")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", required=True, help="database file to write")
    parser.add_argument("--colliding-handles", action="store_true",
                        help="instead: one message for each of MESSAGES handles that share "
                             "one std::hash value")
    args = parser.parse_args(argv)
    if args.messages < 0:
        parser.error("--messages must not be negative")

    started = time.monotonic()
    # Written aside and renamed, so no half-written file is ever reused.
    partial = args.out + ".partial"
    if args.colliding_handles:
        generate_colliding(partial, args.messages)
        kind = "colliding handles"
    else:
        generate(partial, args.messages, args.date_unit, args.seed)
        kind = "%s, seed %d" % (args.date_unit, args.seed)
    os.replace(partial, args.out)
    print("generated %d messages (%s) in %.1f s: %s"
          % (args.messages, kind, time.monotonic() - started, args.out), file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
