// A holiday table in the build's form, shared by the tests of the tables,
// of working time, of the loader and of the store: Austria's, with Christmas
// Eve from 14:00 and entries a hand broke (no name, no day, a minute past the
// day's end).

export const TABLE_DOC = {
  country: 'AT',
  years: [2020, 2050],
  names: ['Christmas Eve', 'Christmas Day', 'Staatsfeiertag'],
  days: [[20271224, 0, 840], [20271225, 1], [20270501, 2], [20270502, 9], ['x', 1], [20270503, 1, 2000]],
};
