# Prints the host's lines as they come, each followed by its note from the notes file (a request
# id, or "event:" and the event name, a tab, the note). Lines without a note pass unchanged.
BEGIN { FS = "\t" }
NR == FNR {
    if ($0 !~ /^#/ && NF >= 2) note[$1] = $2
    next
}
{
    print
    key = ""
    if (match($0, /^\{"id":[0-9]+[,}]/)) key = substr($0, 7, RLENGTH - 7)
    else if (match($0, /^\{"event":"[A-Za-z]+"/)) key = "event:" substr($0, 11, RLENGTH - 11)
    if (key in note) print "   -> " note[key]
    fflush()
}
