# The checks of what a user hands to pcoa() and pcoa_distances(), and the
# messages they stop with.  Every message names the first offending place by
# row and column, counted from 1 as R counts, and the object's label when the
# data carry labels.

CORRECTIONS <- c("none", "lingoes", "cailliez")
TRANSFORMS <- c("none", "sqrt", "root4", "ln", "ln1", "log10", "log10-1")
COEFFICIENTS <- c("bray", "sqrt-bray", "chisq", "hellinger", "euclidean")
SOLVERS <- c("auto", "dense", "iterative")
# Coefficients whose formula needs counts or abundances: no negative value.
NEEDS_COUNTS <- c(bray = "Bray-Curtis", "sqrt-bray" = "square root of Bray-Curtis",
                  chisq = "chi-square", hellinger = "Hellinger")
COEFFICIENT_NAMES <- c(NEEDS_COUNTS, euclidean = "Euclidean")

fail <- function(...) stop(paste0(...), call. = FALSE)

# The shortest text that reads back as the same double.
number <- function(x) {
  if (!is.finite(x)) return(format(x))
  for (digits in 15:17) {
    text <- formatC(x, digits = digits, format = "g")
    if (as.numeric(text) == x) break
  }
  trimws(text)
}

choice <- function(value, allowed, what) {
  if (!is.character(value) || length(value) != 1L || is.na(value)) {
    fail(what, " must be one string, one of ", paste(allowed, collapse = ", "))
  }
  if (!value %in% allowed) {
    fail("unknown ", what, " '", value, "': use one of ", paste(allowed, collapse = ", "))
  }
  value
}

flag <- function(value, what) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    fail(what, " must be TRUE or FALSE")
  }
  value
}

whole_number <- function(value, what, least) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || !is.finite(value) ||
      value != round(value)) {
    fail(what, " must be a whole number")
  }
  if (value < least) fail(what, " must be at least ", least, ", got ", value)
  if (value > .Machine$integer.max) fail(what, " is too large: ", value)
  as.integer(value)
}

threads_of <- function(threads) {
  if (is.null(threads)) return(.Call(C_pcoa_cores))
  min(whole_number(threads, "threads", 1L), 1024L)
}

quoted <- function(label) paste0("'", label, "'")

where <- function(i, j, ids, square) {
  text <- paste0("row ", i, ", column ", j)
  if (!is.null(ids)) {
    text <- paste0(text, if (square) paste0(" (", quoted(ids[i]), ", ", quoted(ids[j]), ")")
                         else paste0(" (object ", quoted(ids[i]), ")"))
  }
  text
}

# The first TRUE of a logical matrix, row by row, as (row, column).
first_cell <- function(bad) {
  cells <- which(bad, arr.ind = TRUE)
  cells <- cells[order(cells[, 1L], cells[, 2L]), , drop = FALSE]
  cells[1L, ]
}

# A matrix of real numbers as doubles, or an error for anything else.
real_matrix <- function(x, what) {
  if (is.data.frame(x)) {
    wrong <- names(x)[!vapply(x, function(col) is.numeric(col) && !is.object(col), TRUE)]
    if (length(wrong)) {
      shown <- paste(quoted(utils::head(wrong, 5L)), collapse = ", ")
      fail(what, " has columns that are not real numbers: ", shown,
           if (length(wrong) > 5L) " ..." else "")
    }
    x <- as.matrix(x)
    if (!length(dim(x))) fail(what, " must be a table")
  }
  if (!is.matrix(x)) {
    fail(what, " must be a matrix, a data frame or a dist, got ", class(x)[1L])
  }
  if (is.logical(x)) fail(what, " is logical: convert it to numbers first")
  if (is.complex(x)) fail(what, " holds complex numbers: distances are real")
  if (!is.numeric(x)) fail(what, " must hold real numbers, not ", typeof(x), " values")
  storage.mode(x) <- "double"
  x
}

require_objects <- function(n, what) {
  if (n < 2L) {
    fail(what, " has ", n, " object", if (n == 1L) "" else "s",
         ": at least 2 objects are needed")
  }
}

require_finite <- function(a, what, ids, square) {
  bad <- !is.finite(a)
  if (any(bad)) {
    cell <- first_cell(bad)
    fail(what, " holds a value that is not finite: ", number(a[cell[1L], cell[2L]]), " at ",
         where(cell[1L], cell[2L], ids, square))
  }
}

# The check every front end makes of a square distance or similarity matrix
# (shape, finite values, range, diagonal, symmetry within 1e-8 of the
# largest magnitude), its words behind the place it found.
check_matrix <- function(d, ids, similarity) {
  what <- if (similarity) "the similarity matrix" else "the distance matrix"
  found <- .Call(C_pcoa_check_matrix, d, similarity)
  if (is.null(found)) return(invisible(nrow(d)))
  place <- ""
  words <- found$words
  if (found$i > 0L) {
    # The check writes a value that is not finite as C does; R's users write
    # NA, NaN and Inf.
    v <- d[found$i, found$j]
    if (!is.finite(v)) words <- sub(" -?(nan|inf) ", paste0(" ", format(v), " "), words)
    if (!found$named) place <- paste0(" at row ", found$i, ", column ", found$j)
    if (!is.null(ids)) {
      place <- paste0(place, " (", quoted(ids[found$i]), ", ", quoted(ids[found$j]), ")")
    }
  }
  fail(what, place, ": ", words)
}

check_table <- function(x, ids) {
  what <- "the table"
  require_objects(nrow(x), what)
  if (ncol(x) < 1L) fail(what, " has no variables (columns): at least 1 is needed")
  require_finite(x, what, ids, FALSE)
}

# The message of the core's report of a value outside a transformation's
# domain.
transform_error <- function(error, x, i, j, transform, ids) {
  v <- x[i, j]
  at <- where(i, j, ids, FALSE)
  if (error == "log_of_nonpositive") {
    shifted <- if (transform %in% c("ln1", "log10-1")) paste0(" (1 + y = ", number(1 + v), ")")
               else ""
    fail("cannot log-transform zero or negative values: ", transform, " of ", number(v), shifted,
         " at ", at)
  }
  fail("cannot take the root of a negative value: ", transform, " of ", number(v), " at ", at)
}

# Coefficients made for counts and abundances refuse negative values of the
# table they see (after the transformation, if any).
check_counts <- function(y, coefficient, transform, ids) {
  if (!coefficient %in% names(NEEDS_COUNTS)) return(invisible())
  negative <- y < 0
  if (any(negative)) {
    cell <- first_cell(negative)
    after <- if (transform != "none") paste0(" after the ", transform, " transformation") else ""
    fail(NEEDS_COUNTS[[coefficient]], " distances need values of at least 0 ",
         "(counts or abundances), got ", number(y[cell[1L], cell[2L]]), after, " at ",
         where(cell[1L], cell[2L], ids, FALSE))
  }
}

zero_sum_error <- function(i, coefficient, ids) {
  fail("cannot compute ", COEFFICIENT_NAMES[[coefficient]], " distances: the values of row ", i,
       if (!is.null(ids)) paste0(" (", quoted(ids[i]), ")") else "",
       " sum to zero (an object with nothing in it has no profile; remove it)")
}

root_error <- function(i, j, coefficient, ids) {
  fail("cannot compute ", COEFFICIENT_NAMES[[coefficient]],
       " distances: a root of a negative value for the pair of rows ", i, " and ", j,
       if (!is.null(ids)) paste0(" (", quoted(ids[i]), ", ", quoted(ids[j]), ")") else "")
}
