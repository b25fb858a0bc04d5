#!/usr/bin/env node
// The icnsunpack command.
'use strict';
require('./run.js')('icnsunpack');
