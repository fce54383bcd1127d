# pcoa() and pcoa_distances(): what a user calls, and the result they get
# back.

# An error of the analysis itself (an eigen-solver that ran out of
# iterations), told apart from bad data by its class.
convergence_error <- function(text, status) {
  structure(class = c("pcoa_convergence_error", "error", "condition"),
            list(message = text, call = NULL, status = status))
}

unique_labels <- function(ids, what) {
  if (is.null(ids)) return(NULL)
  ids <- as.character(ids)
  if (anyNA(ids)) fail(what, " has a missing label (NA): labels must be given for every object")
  twice <- anyDuplicated(ids)
  if (twice) fail(what, " has the label '", ids[twice], "' twice: labels must be unique")
  ids
}

# The full matrix of a dist object, from its lower triangle.
dist_matrix <- function(d, what) {
  n <- attr(d, "Size")
  if (is.null(n) || !is.numeric(n) || length(n) != 1L || is.na(n) || n != round(n) || n < 0) {
    fail(what, " is a dist without a valid Size attribute: make it with as.dist() or dist()")
  }
  if (!is.numeric(d) || is.object(unclass(d))) fail(what, " must hold real numbers")
  if (length(d) != n * (n - 1) / 2) {
    fail(what, " is a dist of Size ", n, " with ", length(d), " values: a dist of ", n,
         " objects holds ", n * (n - 1) / 2)
  }
  ids <- attr(d, "Labels")
  if (!is.null(ids) && length(ids) != n) {
    fail(what, " has ", length(ids), " labels for ", n, " objects")
  }
  m <- matrix(0, n, n)
  m[lower.tri(m)] <- as.double(d)
  m <- m + t(m)
  list(values = m, ids = unique_labels(ids, what))
}

# The values and labels of a square matrix, a data frame or a dist.
square_input <- function(d, what) {
  if (inherits(d, "dist")) return(dist_matrix(d, what))
  frame <- is.data.frame(d)
  values <- real_matrix(d, what)
  rows <- if (frame && .row_names_info(d) < 0L) NULL else rownames(values)
  cols <- colnames(values)
  square <- nrow(values) == ncol(values)
  if (frame && square) {
    # Columns named as the rows, or as read.csv makes the rows' names into
    # column names; or no names of their own (V1 ... as data.frame() gives).
    default <- identical(cols, paste0("V", seq_len(ncol(values))))
    if (!is.null(rows) && !default && !identical(cols, rows) &&
        !identical(cols, make.names(rows))) {
      fail(what, "'s columns must carry the same labels as its rows, in the same order")
    }
  } else if (square && !is.null(rows) && !is.null(cols) && !identical(rows, cols)) {
    fail(what, "'s columns must carry the same labels as its rows, in the same order")
  }
  ids <- if (!is.null(rows)) rows else cols
  dimnames(values) <- NULL
  list(values = values, ids = unique_labels(ids, what))
}

axis_names <- function(k) if (k > 0L) paste0("PC", seq_len(k)) else character()

# Principal coordinate analysis of a distance or similarity matrix.
pcoa <- function(d, correction = c("none", "lingoes", "cailliez"), similarity = FALSE,
                 axes = NULL, threads = NULL, solver = "auto") {
  call <- match.call()
  if (is.null(correction) || identical(correction, eval(formals(pcoa)$correction))) {
    correction <- "none"
  }
  correction <- choice(correction, CORRECTIONS, "correction")
  similarity <- flag(similarity, "similarity")
  if (!is.null(axes)) axes <- whole_number(axes, "axes", 1L)
  threads <- threads_of(threads)
  solver <- choice(solver, SOLVERS, "solver")
  if (solver == "iterative" && is.null(axes) && correction != "cailliez") {
    fail("the iterative solver finds the leading axes only; give axes = K")
  }
  what <- if (similarity) "the similarity matrix" else "the distance matrix"
  input <- square_input(d, what)
  check_matrix(input$values, input$ids, similarity)

  out <- NULL
  fallback <- NULL
  n <- nrow(input$values)
  if (.Call(C_pcoa_iterative_road, solver, correction, n, if (is.null(axes)) 0L else axes)) {
    out <- .Call(C_pcoa_analyse_leading, input$values, correction, similarity, threads, axes)
    if (!is.null(out$fallback)) {
      fallback <- out$fallback
      warning(fallback, call. = FALSE)
      out <- NULL
    }
  }
  if (is.null(out)) {
    arnoldi <- .Call(C_pcoa_arnoldi_constant, solver, correction, n, if (is.null(axes)) 0L else axes)
    out <- .Call(C_pcoa_analyse, input$values, correction, similarity, threads, arnoldi)
  }
  status <- out$status
  if (status %in% c("symmetric_no_convergence", "general_no_convergence")) {
    stop(convergence_error(out$stop_text, status))
  }
  if (status != "done") fail(out$stop_text)
  result_of(out, correction, input$ids, axes, call, fallback)
}

pass_of <- function(eigenvalues, summary) {
  list(eigenvalues = eigenvalues, trace = summary$trace, eigenvalue_sum = summary$sum,
       negative_count = summary$negative)
}

result_of <- function(out, correction, ids, axes, call, fallback) {
  eigenvalues <- out$eigenvalues
  n <- nrow(out$points)
  iterative <- !is.null(out$stick_axes)
  corrected <- out$passes == 2L
  constant <- if (!corrected) 0 else if (correction == "lingoes") -out$lambda else out$c2
  kept <- out$axes
  shown <- if (is.null(axes)) kept else min(axes, kept)
  points <- out$points[, seq_len(shown), drop = FALSE]
  dimnames(points) <- list(ids, axis_names(shown))
  last <- out$pass[[length(out$pass)]]
  # What vegan's wcmdscale() keeps beside its points: the eigenvalues that
  # are not zero, and its measures of fit.
  eig <- eigenvalues[abs(eigenvalues) > out$tolerance]
  fit <- sum(eig[seq_len(shown)][eig[seq_len(shown)] > 0])
  # On the iterative road the sums over every eigenvalue are known only
  # after a correction, where none is negative: the trace.
  GOF <- if (!iterative) c(fit / sum(abs(eig)), fit / sum(eig[eig > 0]))
         else if (corrected) rep(fit / last$trace, 2L) else c(NA_real_, NA_real_)
  first <- if (corrected) pass_of(out$first_eigenvalues, out$pass[[1L]])
  smallest <- if (iterative) out$smallest
              else if (corrected) out$first_eigenvalues[n] else eigenvalues[n]
  structure(class = c("pcoa", "wcmdscale"), list(
    eigenvalues = eigenvalues,
    points = points,
    constant = constant,
    correction = correction,
    corrected = corrected,
    first_pass = first,
    tolerance = out$tolerance,
    positive_count = out$positive,
    negative_count = out$negative,
    zero_count = out$zero,
    proportion_explained = out$proportion_explained,
    cumulative_proportion = out$cumulative_proportion,
    broken_stick = out$broken_stick,
    proportions_over = if (iterative) "trace" else "positive",
    broken_stick_axes = if (iterative) out$stick_axes else out$positive,
    smallest_before_correction = smallest,
    negative_before_correction = if (iterative) out$negative_first
                                 else out$pass[[1L]]$negative > 0L,
    solver = if (iterative) "iterative" else "dense",
    fallback = fallback,
    products = if (iterative) out$products
               else if (isTRUE(out$constant_products > 0)) out$constant_products,
    constant_by = if (corrected && correction == "cailliez") {
      if (iterative || isTRUE(out$constant_products > 0)) "arnoldi" else "special matrix"
    },
    axes = kept,
    trace = last$trace,
    eigenvalue_sum = last$sum,
    complex_warning = out$complex,
    imaginary = out$imaginary,
    labels = ids,
    eig = eig,
    x = NULL,
    ac = if (corrected) constant else if (correction == "none") NA else 0,
    add = if (correction == "none") FALSE else correction,
    GOF = GOF,
    weights = rep(1, n),
    negaxes = NULL,
    call = call))
}

# Distances between the rows (objects) of a raw table.
pcoa_distances <- function(x, coefficient = "bray", transform = "none", threads = NULL) {
  coefficient <- choice(coefficient, COEFFICIENTS, "coefficient")
  transform <- choice(if (is.null(transform)) "none" else transform, TRANSFORMS, "transform")
  threads <- threads_of(threads)
  what <- "the table"
  if (inherits(x, "dist")) {
    fail(what, " is a dist: pcoa_distances() takes a table of objects by variables; ",
         "pcoa() takes the distances")
  }
  frame <- is.data.frame(x)
  values <- real_matrix(x, what)
  ids <- if (frame && .row_names_info(x) < 0L) NULL else rownames(values)
  ids <- unique_labels(ids, what)
  dimnames(values) <- NULL
  check_table(values, ids)
  y <- values
  if (transform != "none") {
    t <- .Call(C_pcoa_transform, values, transform)
    if (is.null(t$value)) transform_error(t$error, values, t$row, t$column, transform, ids)
    y <- t$value
  }
  check_counts(y, coefficient, transform, ids)
  r <- .Call(C_pcoa_distance, y, coefficient, threads)
  if (is.null(r$value)) {
    if (r$error == "zero_sum_row") zero_sum_error(r$row, coefficient, ids)
    root_error(r$row, r$column, coefficient, ids)
  }
  m <- r$value
  if (!all(is.finite(m))) {
    fail(COEFFICIENT_NAMES[[coefficient]], " distances overflow: ",
         "the table's values are too large; scale them down")
  }
  n <- nrow(m)
  structure(m[lower.tri(m)], Size = n, Labels = ids, Diag = FALSE, Upper = FALSE,
            method = coefficient, call = match.call(), class = "dist")
}

# Texts of numbers read as the nearest doubles, as the other front ends'
# full-precision files are meant to be read back.
exact_numbers <- function(texts) .Call(C_pcoa_exact_numbers, as.character(texts))
